#include <winsock2.h>

#include "GZX2_Task.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "TcpClient.h"

namespace {

constexpr int ChunkBytes = 4096;
// How soon values the host kept from the channels are offered again.
constexpr DWORD RetryMs = 1;

} // namespace

GZX2_Task::GZX2_Task(TrackerDevice& device, uint64_t number) : NetworkTrackerTask(device, number, "DaqGZX2") {}

GZX2_Task::~GZX2_Task()
{
    shutdown();
}

bool GZX2_Task::reattach_due()
{
    return updated("IP_address") && updated("Source") && updated("Port");
}

void GZX2_Task::set_source(const Property& value)
{
    set_eye_source(value, Gzx2StreamReader::Eyes - 1);
}

uintptr_t GZX2_Task::open_socket()
{
    const CStringEx port = get("Port", true).text();
    const CStringEx host = get("IP_address", true).text();
    return ConnectTcp("DaqGZX2", host.c_str(), port.c_str());
}

void GZX2_Task::update_data()
{
    // A new, zeroed table for every connection.
    Gzx2StreamReader reader;
    std::vector<char> bytes(ChunkBytes);
    // Packets whose values the channels do not show yet: the host held the
    // lock when they came. Waiting for the server's next bytes would hold
    // the newest packet of a pause until the pause ends, so the wait is
    // short until they are shown.
    bool unshown = false;
    while (keep_running()) {
        const int got = receive_stream(bytes.data(), ChunkBytes, unshown ? RetryMs : INFINITE);
        if (got < 0)
            return; // the server closed the connection, or it broke
        if (got > 0) {
            ++PacketCount;
            unshown = reader.take(bytes.data(), static_cast<size_t>(got)) || unshown;
        }
        if (unshown)
            unshown = !apply(reader);
        SwitchToThread();
    }
    const SOCKET s = static_cast<SOCKET>(socket_handle());
    if (::shutdown(s, SD_SEND) == 0)
        ReceiveWithin(socket_handle(), bytes.data(), ChunkBytes, ClosingBoundMs);
}

bool GZX2_Task::apply(const Gzx2StreamReader& reader)
{
    std::unique_lock<CriticalSection> guard(lock, std::try_to_lock);
    if (!guard.owns_lock())
        return false;
    for (size_t i = 0; i < latest.size(); ++i) {
        const int type = ids[i];
        if (type < 2 || type >= Gzx2StreamReader::Types)
            continue;
        store_latest(i, reader.value(std::min(std::max(eye_of(i), 0), Gzx2StreamReader::Eyes - 1), type));
    }
    return true;
}
