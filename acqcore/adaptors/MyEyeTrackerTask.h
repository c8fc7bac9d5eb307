#pragma once

#include <cstdint>

#include "MyEyePacket.h"
#include "NetworkTrackerTask.h"

// A "myeye" task: a tracker, or any program, that sends its values as a
// line of comma-separated numbers, as UDP datagrams to a local port or as
// the answers of a TCP server polled with "ok". Properties: SampleRate,
// Protocol ("UDP" exactly, else TCP), Port, IP_address (TCP), Source
// ([second-pair flag, extra count]) and the read-only PacketCount.
class ACQCORE_API MyEyeTrackerTask final : public NetworkTrackerTask
{
public:
    MyEyeTrackerTask(TrackerDevice& device, uint64_t number);
    ~MyEyeTrackerTask() override;

    enum Protocol : uint32_t { Udp = 0, Tcp = 1 };

protected:
    uintptr_t open_socket() override;
    void update_data() override;
    bool reattach_due() override;
    void set_source(const Property& value) override;
    void set_tracker_property(const CStringEx& name, const Property& value) override;

private:
    uintptr_t open_udp();
    // Channel id k takes field k; unless the host holds the lock.
    void apply(const MyEyePacket& packet);
    // After a detach: the server's last answers are read and dropped, for
    // a bounded time.
    void close_tcp();

    uint32_t protocol = Udp;
};
