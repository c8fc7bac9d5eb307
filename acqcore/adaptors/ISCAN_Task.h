#pragma once

#include "IscanDatagram.h"
#include "NetworkTrackerTask.h"

// An "iscan" task: eye positions from the UDP datagrams of an ISCAN
// tracker. Properties: SampleRate, Port (a number: the local UDP port),
// Source (rows [code, a, b]; channel i takes the datagram's value i) and
// the read-only PacketCount.
class ACQCORE_API ISCAN_Task final : public NetworkTrackerTask
{
public:
    ISCAN_Task(TrackerDevice& device, uint64_t number);
    ~ISCAN_Task() override;

protected:
    uintptr_t open_socket() override;
    void update_data() override;
    bool reattach_due() override;
    void set_source(const Property& value) override;

private:
    // Takes one datagram's values, unless the host holds the lock.
    void apply(const IscanDatagram& datagram);
};
