#include <winsock2.h>

#include "MyEyeTrackerTask.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "TcpClient.h"
#include "Timer.h"
#include "Truncation.h"
#include "daq_error.h"

namespace {

// The longest packet: one datagram, or one answer to "ok".
constexpr int MaxPacket = 512;
// The last field a packet can carry a number in: all commas but its last
// byte, a digit. A channel past it would never be read.
constexpr int32_t LastField = MaxPacket - 1;
constexpr int32_t FirstExtraField = 4;

} // namespace

MyEyeTrackerTask::MyEyeTrackerTask(TrackerDevice& device, uint64_t number)
    : NetworkTrackerTask(device, number, "MyEyeTracker")
{
}

MyEyeTrackerTask::~MyEyeTrackerTask()
{
    shutdown();
}

bool MyEyeTrackerTask::reattach_due()
{
    return updated("Protocol") && updated("Source") && updated("Port") &&
           (protocol == Udp || updated("IP_address"));
}

void MyEyeTrackerTask::set_tracker_property(const CStringEx& name, const Property& value)
{
    // A number has no text, so it selects TCP as any text but "UDP" does.
    if (name == "Protocol")
        protocol = value.type == Property::Text && value.text() == "UDP" ? Udp : Tcp;
}

void MyEyeTrackerTask::set_source(const Property& value)
{
    // Both numbers are read before anything changes: a shorter value fails
    // with the task as it was.
    const bool secondPair = value.numbers.at(0) > 0;
    // The count of extra values is capped at what a packet can hold, so
    // that a huge count allocates no channels that no packet reaches.
    const int32_t extra = std::min(acqcore_numbers::truncate_to_int32(value.numbers.at(1)),
                                   LastField - FirstExtraField + 1);
    std::vector<int> fields = {0, 1};
    if (secondPair) {
        fields.push_back(2);
        fields.push_back(3);
    }
    for (int32_t i = 0; i < extra; ++i)
        fields.push_back(FirstExtraField + i);
    set_channel_ids(fields);
}

uintptr_t MyEyeTrackerTask::open_socket()
{
    if (protocol == Udp)
        return open_udp();
    const CStringEx port = get("Port", true).text();
    const CStringEx host = get("IP_address", true).text();
    return ConnectTcp("MyEyeTracker", host.c_str(), port.c_str());
}

uintptr_t MyEyeTrackerTask::open_udp()
{
    PendingSocket s(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!s.valid())
        throw daq_error("MyEyeTracker::socket() failed with error: %d", WSAGetLastError());
    const SOCKET raw = static_cast<SOCKET>(s.get());
    DWORD timeout = 1000;
    if (setsockopt(raw, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout) != 0)
        throw daq_error("MyEyeTracker::setsockopt(SO_RCVTIMEO) failed with error: %d", WSAGetLastError());
    BOOL reuse = TRUE;
    if (setsockopt(raw, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse) != 0)
        throw daq_error("MyEyeTracker::setsockopt(SO_REUSEADDR) failed with error: %d", WSAGetLastError());
    // The text of a decimal number; anything else fails with the
    // conversion's own exception, the socket closed on the way out.
    const unsigned long port = std::stoul(std::string(get("Port", true).text().c_str()), nullptr, 10);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<u_short>(port & 0xFFFF));
    if (bind(raw, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        throw daq_error("MyEyeTracker::bind() failed with error: %d", WSAGetLastError());
    return s.release();
}

void MyEyeTrackerTask::update_data()
{
    const SOCKET s = static_cast<SOCKET>(socket_handle());
    const bool tcp = protocol == Tcp;
    char bytes[MaxPacket];
    bool answered = true; // a TCP server is asked again once it has answered
    while (keep_running()) {
        int got;
        if (tcp) {
            if (answered)
                send(s, "ok", 2, 0); // a failed send shows in the receive
            answered = false;
            got = receive_stream(bytes, sizeof bytes);
            if (got < 0)
                return; // the server closed the connection, or it broke
        } else {
            // The wait is the receive timeout of the UDP socket.
            got = receive(bytes, sizeof bytes, 1000);
        }
        if (got > 0) {
            ++PacketCount;
            answered = true;
            apply(MyEyePacket(bytes, static_cast<size_t>(got)));
        }
        SwitchToThread();
    }
    if (tcp)
        close_tcp();
}

void MyEyeTrackerTask::close_tcp()
{
    const SOCKET s = static_cast<SOCKET>(socket_handle());
    ::shutdown(s, SD_SEND);
    Timer elapsed(Timer::Milliseconds);
    elapsed.start();
    char bytes[MaxPacket];
    while (elapsed.elapsed64() < ClosingBoundMs &&
           ReceiveWithin(socket_handle(), bytes, sizeof bytes, ClosingBoundMs) > 0) {
    }
}

void MyEyeTrackerTask::apply(const MyEyePacket& packet)
{
    std::unique_lock<CriticalSection> guard(lock, std::try_to_lock);
    if (!guard.owns_lock())
        return; // the host is busy with the channels: this packet is skipped
    for (size_t i = 0; i < latest.size(); ++i) {
        float value;
        if (ids[i] >= 0 && packet.field(static_cast<size_t>(ids[i]), value))
            store_latest(i, value);
    }
}
