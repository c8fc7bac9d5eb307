#include <winsock2.h>

#include "TOMrs_Task.h"

#include <cstring>
#include <mutex>
#include <string>

#include "TcpClient.h"
#include "daq_error.h"

namespace {

// The longest reply read at once.
constexpr int MaxReply = 512;

bool SendCommand(SOCKET s, const std::string& command)
{
    return send(s, command.data(), static_cast<int>(command.size()), 0) != SOCKET_ERROR;
}

// One command of the attach and its answer, whose content is not examined;
// a tracker that does not answer fails the attach after a bounded wait.
void Exchange(SOCKET s, const std::string& command, const char* step)
{
    if (!SendCommand(s, command))
        throw daq_error("DaqTOMrs::%s, send() failed with error: %d", step, WSAGetLastError());
    char answer[MaxReply];
    if (ReceiveWithin(s, answer, sizeof answer, AttachAnswerMs) == SOCKET_ERROR)
        throw daq_error("DaqTOMrs::%s, recv() failed with error: %d", step, WSAGetLastError());
}

} // namespace

TOMrs_Task::TOMrs_Task(TrackerDevice& device, uint64_t number) : NetworkTrackerTask(device, number, "DaqTOMrs")
{
    // Stored as the task's own set would: nothing is attached yet.
    Setable::set("CameraProfile", Property("CameraProfile", "Default"));
}

TOMrs_Task::~TOMrs_Task()
{
    shutdown();
}

bool TOMrs_Task::reattach_due()
{
    // A new CameraProfile takes effect at the next attach.
    return updated("IP_address") && updated("Source") && updated("Port");
}

void TOMrs_Task::set_source(const Property& value)
{
    set_code_source(value, 1);
}

uintptr_t TOMrs_Task::open_socket()
{
    const CStringEx port = get("Port", true).text();
    const CStringEx host = get("IP_address", true).text();
    PendingSocket s(ConnectTcp("DaqTOMrs", host.c_str(), port.c_str()));
    const SOCKET raw = static_cast<SOCKET>(s.get());
    const std::string profile = get("CameraProfile", true).text().c_str();
    Exchange(raw, tomrs::SelectProfileCommand(profile), "select_profile");
    Exchange(raw, tomrs::StartRecordingCommand, "start_recording");
    return s.release();
}

void TOMrs_Task::update_data()
{
    const SOCKET s = static_cast<SOCKET>(socket_handle());
    char bytes[MaxReply];
    bool answered = true; // the tracker is asked again once it has answered
    while (keep_running()) {
        if (answered && !SendCommand(s, tomrs::NewestMeasurementCommand) && WSAGetLastError() != WSAEWOULDBLOCK)
            return; // the connection is gone
        answered = false;
        const int got = receive_stream(bytes, sizeof bytes);
        if (got < 0)
            return;
        if (got > 0) {
            ++PacketCount;
            answered = true;
            apply(tomrs::Reply::parse(bytes, static_cast<size_t>(got)));
        }
        SwitchToThread();
    }
    stop_recording();
}

bool TOMrs_Task::stop_recording()
{
    const SOCKET s = static_cast<SOCKET>(socket_handle());
    char bytes[MaxReply];
    return SendCommand(s, tomrs::StopRecordingCommand) &&
           ReceiveWithin(socket_handle(), bytes, sizeof bytes, ClosingBoundMs) != SOCKET_ERROR &&
           ::shutdown(s, SD_SEND) == 0 &&
           ReceiveWithin(socket_handle(), bytes, sizeof bytes, ClosingBoundMs) != SOCKET_ERROR;
}

void TOMrs_Task::apply(const tomrs::Reply& reply)
{
    if (!reply.valid)
        return;
    std::unique_lock<CriticalSection> guard(lock, std::try_to_lock);
    if (!guard.owns_lock())
        return; // the host is busy with the channels: this reply is skipped
    for (size_t i = 0; i < latest.size(); ++i) {
        float value;
        if (reply.value(ids[i], value))
            store_latest(i, value);
    }
}
