#pragma once

#include <functional>
#include <string>
#include <vector>

#include "TriggerEngine.h"
#include "WaveformQueue.h"

namespace soundharness {

// Interleaved input frames of a device: value(frame, deviceChannel) for
// frames [first, first + count).
std::vector<float> Frames(size_t first, size_t count, int deviceChannels,
                          const std::function<float(size_t frame, int channel)>& value);

// An input device of the test's making under the real trigger engine. It
// delivers what the test hands it as a device thread does: store, analyse,
// and act on the verdict (a halted device delivers nothing until started).
class InputDevice : public TriggerEngine<float>
{
public:
    InputDevice(int channels, double rate);
    ~InputDevice() override;

    // Delivers a block of frames x channels interleaved values; false when
    // the device was not delivering (halted, or the task not running).
    bool deliver(const std::vector<float>& frames);
    // Delivers blocks of blockFrames frames of value(frame, channel) from
    // the next frame on, n of them.
    void deliver_blocks(size_t n, size_t blockFrames, const std::function<float(size_t, int)>& value);

    bool device_running() const { return deviceRunning_; }
    size_t next_frame() const { return nextFrame_; }
    int starts() const { return starts_; }
    int halts() const { return halts_; }
    BlockVerdict last_verdict() const { return lastVerdict_; }
    std::function<void()> failOnStart; // throws from start_device when set

private:
    void open_device() override;
    void start_device(DeviceStep step) override;
    void halt_device() override;
    int device_channels() override { return channels_; }

    int channels_;
    bool deviceRunning_ = false;
    size_t nextFrame_ = 0;
    int starts_ = 0;
    int halts_ = 0;
    BlockVerdict lastVerdict_ = BlockVerdict::Continue;
};

// An output device of the test's making under the real waveform queue: the
// test pulls buffers and reports the end of a run as the device would.
class OutputDevice : public WaveformQueue<float>
{
public:
    OutputDevice(int channels, double rate);
    ~OutputDevice() override;

    // One buffer of frames x channels values (unwritten values are NaN);
    // ended says the queue ended its run with it.
    std::vector<float> pull(size_t frames, bool& ended);
    // Pulls buffers until a run ends (at most limit buffers), then reports
    // the device finished; returns every frame's first-channel value.
    std::vector<float> play_run(size_t bufferFrames, size_t limit = 1000);

    bool device_running() const { return deviceRunning_; }
    int starts() const { return starts_; }

private:
    void open_device() override {}
    void start_device(DeviceStep step) override;
    void halt_device() override { deviceRunning_ = false; }
    int device_channels() override { return channels_; }

    int channels_;
    bool deviceRunning_ = false;
    int starts_ = 0;
};

} // namespace soundharness
