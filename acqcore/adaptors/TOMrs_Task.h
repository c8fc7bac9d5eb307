#pragma once

#include "NetworkTrackerTask.h"
#include "TomrsReply.h"

// A "tomrs" task: a TOMrs tracker driven over TCP with XML commands. While
// attached the tracker records and the task asks it for its newest
// measurement over and over. Properties: SampleRate, IP_address, Port,
// CameraProfile (sent when attaching), Source (rows [code, a, b]; the
// channel takes value code - 1 of the reply) and the read-only
// PacketCount.
class ACQCORE_API TOMrs_Task final : public NetworkTrackerTask
{
public:
    TOMrs_Task(TrackerDevice& device, uint64_t number);
    ~TOMrs_Task() override;

protected:
    uintptr_t open_socket() override;
    void update_data() override;
    bool reattach_due() override;
    void set_source(const Property& value) override;

private:
    void apply(const tomrs::Reply& reply);
    // Stop recording and close the sending side, each answer waited for a
    // bounded time; false when the exchange failed.
    bool stop_recording();
};
