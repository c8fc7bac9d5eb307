#include <winsock2.h>

#include "NetworkTrackerTask.h"

#include <system_error>

#include "daq_error.h"

NetworkTrackerTask::NetworkTrackerTask(TrackerDevice& device, uint64_t number, const char* owner)
    : TrackerTask(device, number), owner_(owner), socket(InvalidSocket), run(false)
{
}

NetworkTrackerTask::~NetworkTrackerTask()
{
    // The derived destructor has detached already (its loop is gone by now);
    // this is only the last guard against a thread outliving the task.
    run = false;
    if (receiver_.joinable())
        receiver_.join();
}

bool NetworkTrackerTask::logging() const
{
    return socket.load() != InvalidSocket;
}

void NetworkTrackerTask::attach_to_server()
{
    if (socket.load() != InvalidSocket)
        return;
    // A thread that ended on its own (a failure in its loop) is collected
    // before the next one starts.
    if (receiver_.joinable())
        receiver_.join();

    uintptr_t s = open_socket();
    // The thread waits for the socket's data and for a detach alike, so that
    // a detach never waits out a receive (shutting a datagram socket down
    // does not end a receive that is waiting).
    ResetEvent(wake_.get());
    ResetEvent(readable_.get());
    if (!wake_.get() || !readable_.get() ||
        WSAEventSelect(static_cast<SOCKET>(s), readable_.get(), FD_READ | FD_CLOSE) != 0) {
        int error = WSAGetLastError();
        closesocket(static_cast<SOCKET>(s));
        throw daq_error("%s::WSAEventSelect() failed with error: %d", owner_, error);
    }
    // Each connection counts its own receptions; set before the thread runs
    // so that the count never shows the last connection's figure.
    PacketCount = 0;
    socket = s;
    run = true;
    try {
        receiver_ = std::thread(&NetworkTrackerTask::receiveMain, this);
    } catch (const std::system_error& e) {
        run = false;
        closesocket(static_cast<SOCKET>(s));
        socket = InvalidSocket;
        throw daq_error("%s::CreateThread() failed with error: %d", owner_, e.code().value());
    }
}

void NetworkTrackerTask::detach_from_server()
{
    // The thread's receive ends at once; the thread then sees the flag,
    // closes its socket and ends.
    run = false;
    SetEvent(wake_.get());
    if (receiver_.joinable())
        receiver_.join();
}

int NetworkTrackerTask::receive(char* buffer, int size, DWORD timeoutMs)
{
    // A detach comes first: the lower index wins when both are set.
    const HANDLE events[] = {wake_.get(), readable_.get()};
    if (WaitForMultipleObjects(2, events, FALSE, timeoutMs) != WAIT_OBJECT_0 + 1)
        return SOCKET_ERROR;
    // Reset before reading: a receive that leaves data queued signals the
    // event again.
    ResetEvent(readable_.get());
    return recv(static_cast<SOCKET>(socket.load()), buffer, size, 0);
}

void NetworkTrackerTask::receiveMain()
{
    try {
        update_data();
    } catch (...) {
        // A failure ends the thread; the host learns of it through logging().
    }
    closesocket(static_cast<SOCKET>(socket.load()));
    socket = InvalidSocket;
}
