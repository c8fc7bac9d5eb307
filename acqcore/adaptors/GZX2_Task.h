#pragma once

#include "Gzx2StreamReader.h"
#include "NetworkTrackerTask.h"

// A "gzx2" task: eye data read straight from the Oculant tracker's
// Ethernet server, without the client. Properties: SampleRate, IP_address,
// Port, Source (rows [eye, type, a, b]; the channel follows the source type
// of its eye) and the read-only PacketCount. The task sends nothing to the
// server.
class ACQCORE_API GZX2_Task final : public NetworkTrackerTask
{
public:
    GZX2_Task(TrackerDevice& device, uint64_t number);
    ~GZX2_Task() override;

protected:
    uintptr_t open_socket() override;
    void update_data() override;
    bool reattach_due() override;
    void set_source(const Property& value) override;

private:
    // The channels from the reader's table, unless the host holds the lock
    // (false). A channel whose type names no quantity keeps its value.
    bool apply(const Gzx2StreamReader& reader);
};
