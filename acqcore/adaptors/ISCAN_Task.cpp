#include <winsock2.h>

#include "ISCAN_Task.h"

#include <algorithm>
#include <mutex>

#include "IscanSequence.h"
#include "Truncation.h"
#include "daq_error.h"

ISCAN_Task::ISCAN_Task(TrackerDevice& device, uint64_t number)
    : NetworkTrackerTask(device, number, "DaqISCAN")
{
}

ISCAN_Task::~ISCAN_Task()
{
    shutdown();
}

bool ISCAN_Task::reattach_due()
{
    return updated("Source") && updated("Port");
}

void ISCAN_Task::set_source(const Property& value)
{
    set_code_source(value, 0);
}

uintptr_t ISCAN_Task::open_socket()
{
    PendingSocket s(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!s.valid())
        throw daq_error("DaqISCAN::socket() failed with error: %d", WSAGetLastError());

    DWORD timeout = 1000;
    if (setsockopt(static_cast<SOCKET>(s.get()), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout) != 0)
        throw daq_error("DaqISCAN::setsockopt(SO_RCVTIMEO) failed with error: %d", WSAGetLastError());
    BOOL reuse = TRUE;
    if (setsockopt(static_cast<SOCKET>(s.get()), SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse) != 0)
        throw daq_error("DaqISCAN::setsockopt(SO_REUSEADDR) failed with error: %d", WSAGetLastError());

    // A Port without a number gives 0.
    uint64_t port = acqcore_numbers::truncate_to_uint64(get("Port", true).scalar()) & 0xFFFF;
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<u_short>(port));
    if (bind(static_cast<SOCKET>(s.get()), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        throw daq_error("DaqISCAN::bind() failed with error: %d", WSAGetLastError());
    return s.release();
}

void ISCAN_Task::update_data()
{
    IscanSequence sequence;
    // One byte more than a datagram may hold: a longer datagram then shows
    // as too long whether the receive reports it as an error (Windows fills
    // the buffer anyway) or cuts it silently, and is ignored either way.
    uint8_t bytes[IscanDatagram::MaxBytes + 1];
    while (keep_running()) {
        // The wait is the receive timeout of an ISCAN socket.
        int got = receive(reinterpret_cast<char*>(bytes), sizeof bytes, 1000);
        if (got > 0 && static_cast<size_t>(got) <= IscanDatagram::MaxBytes) {
            ++PacketCount; // every datagram counts, also those dropped below
            IscanDatagram datagram;
            if (IscanDatagram::parse(bytes, static_cast<size_t>(got), datagram) && sequence.accept(datagram.sequence))
                apply(datagram);
        }
        SwitchToThread();
    }
}

void ISCAN_Task::apply(const IscanDatagram& datagram)
{
    std::unique_lock<CriticalSection> guard(lock, std::try_to_lock);
    if (!guard.owns_lock())
        return; // the host is busy with the channels: this datagram is skipped
    // Channel i takes value i, whatever its code.
    size_t n = std::min(datagram.count, latest.size());
    for (size_t i = 0; i < n; ++i)
        store_latest(i, static_cast<float>(datagram.values[i]) / 10.0f);
}
