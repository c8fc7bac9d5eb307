#include <winsock2.h>

#include "NetworkTrackerTask.h"

NetworkTrackerTask::NetworkTrackerTask(TrackerDevice& device, uint64_t number, const char* owner)
    : TrackerTask(device, number), receiver_(owner)
{
}

// The derived destructor has detached already (its loop is gone by now);
// the receiver's own destructor is the last guard against a thread
// outliving the task.
NetworkTrackerTask::~NetworkTrackerTask() = default;

bool NetworkTrackerTask::logging() const
{
    return receiver_.connected();
}

void NetworkTrackerTask::attach_to_server()
{
    if (receiver_.connected())
        return;
    uintptr_t s = open_socket();
    // Each connection counts its own receptions; set before the thread runs
    // so that the count never shows the last connection's figure.
    PacketCount = 0;
    receiver_.start(s, [this] { update_data(); });
}

void NetworkTrackerTask::detach_from_server()
{
    receiver_.stop();
}

int NetworkTrackerTask::receive_stream(char* buffer, int size, DWORD timeoutMs)
{
    WSASetLastError(0);
    const int got = receive(buffer, size, timeoutMs);
    if (got > 0)
        return got;
    if (got == 0)
        return -1; // an orderly close: nothing more comes
    if (!keep_running())
        return 0;
    const int error = WSAGetLastError();
    return error == 0 || error == WSAEWOULDBLOCK ? 0 : -1;
}
