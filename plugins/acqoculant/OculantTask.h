#pragma once

#include <string>

#include "TrackerTask.h"

// An "oculant" task: the Oculant tracker's eye data from GZX_Relay's
// eye-data notifications. Properties: SampleRate, Port and IP_address
// (texts: the tracker server the client attaches to), Source (rows [eye,
// type, a, b]; eye 0 or 1, types 2 to 24 as GZX_Relay's accessors) and the
// read-only PacketCount (eye-data notifications received).
class OculantTask final : public TrackerTask
{
public:
    OculantTask(TrackerDevice& device, uint64_t number);
    ~OculantTask() override;

    using TrackerTask::logging;
    // True while this task receives the relay's notifications.
    bool logging() const override;

    // One notification of the relay (on its callback thread): eye data
    // update the latest values, unless the host holds the lock.
    void update_data(int kind, int sub, int p1) noexcept;

protected:
    void attach_to_server() override;
    void detach_from_server() override;
    bool reattach_due() override;
    void set_source(const Property& value) override;

private:
    std::wstring clientPath;
};
