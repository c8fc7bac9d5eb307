#pragma once

#include <cstdint>

#include "EyeLinkCore.h"
#include "TrackerTask.h"

// An "eyelink" task: link samples of the EyeLink tracker through
// eyelink_core. It has no thread of its own: it polls the newest sample when
// the 1 ms clock has a new millisecond to store and on every getsample.
// Properties: SampleRate, ScreenSize ([width height] in pixels), Filter (0,
// 1, 2), PupilSize (1: area, else diameter), IP_address, Source (rows [eye,
// type, a, b]; eye 0 left, 1 right, 2 the eye the tracker records) and the
// read-only PacketCount.
class EyeLinkTask final : public TrackerTask
{
public:
    EyeLinkTask(TrackerDevice& device, uint64_t number);
    ~EyeLinkTask() override;

    using TrackerTask::logging;
    // True while the process is connected to the tracker.
    bool logging() const override;

protected:
    void attach_to_server() override;
    void detach_from_server() override;
    bool reattach_due() override;
    void set_source(const Property& value) override;
    // Takes the newest sample into the latest values, if there is one this
    // task has not seen; under the lock.
    void poll_latest() override;

private:
    void send_settings();

    int eyeAvailable = 0;   // 0 or 1, read at attach; channels on eye 2 follow it
    uint64_t seenSample = 0;
};
