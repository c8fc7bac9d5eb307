/*
 * Frames builds interleaved test input by calling value for each frame and channel. InputDevice's
 * device hooks only count starts and halts and keep a running flag. deliver stores a block into
 * the engine, analyses it, and stops delivering on any verdict but Continue. OutputDevice pulls
 * NaN-filled buffers through fill.
 */
#include "SoundHarness.h"

#include <cmath>
#include <limits>

namespace soundharness {

std::vector<float> Frames(size_t first, size_t count, int deviceChannels,
                          const std::function<float(size_t, int)>& value)
{
    std::vector<float> out;
    out.reserve(count * size_t(deviceChannels));
    // With first 10, count 2 and two channels the order is value(10,0), value(10,1), value(11,0),
    // value(11,1).
    for (size_t f = first; f < first + count; ++f)
        for (int c = 0; c < deviceChannels; ++c)
            out.push_back(value(f, c));
    return out;
}

InputDevice::InputDevice(int channels, double rate) : TriggerEngine<float>(1), channels_(channels)
{
    create_properties();
    create_rate(rate);
}

InputDevice::~InputDevice()
{
    halt_device();
}

void InputDevice::open_device() {}

void InputDevice::start_device(DeviceStep)
{
    // Runs before the flag and the count are set, so a throwing hook leaves the device halted with
    // starts unchanged.
    if (failOnStart)
        failOnStart();
    deviceRunning_ = true;
    ++starts_;
}

void InputDevice::halt_device()
{
    if (deviceRunning_)
        ++halts_;
    deviceRunning_ = false;
}

bool InputDevice::deliver(const std::vector<float>& frames)
{
    // Trailing values short of a whole frame are ignored: 7 values of 2 channels make 3 frames.
    const size_t n = frames.size() / size_t(channels_);
    if (!deviceRunning_ || !accepting())
        return false;
    const int width = channels_;
    store(n, [&](size_t frame, int channel) { return frames[frame * size_t(width) + size_t(channel)]; });
    nextFrame_ += n;
    lastVerdict_ = analyze_samples(n);
    // Stops delivering without calling halt_device, so a verdict does not count as a halt.
    if (lastVerdict_ != BlockVerdict::Continue)
        deviceRunning_ = false;
    return true;
}

void InputDevice::deliver_blocks(size_t n, size_t blockFrames, const std::function<float(size_t, int)>& value)
{
    // A refused block leaves nextFrame_ where it was, so the next block repeats the same frames.
    for (size_t b = 0; b < n; ++b)
        deliver(Frames(nextFrame_, blockFrames, channels_, value));
}

OutputDevice::OutputDevice(int channels, double rate) : WaveformQueue<float>(1), channels_(channels)
{
    create_properties(rate);
}

OutputDevice::~OutputDevice()
{
    halt_device();
}

void OutputDevice::start_device(DeviceStep)
{
    deviceRunning_ = true;
    ++starts_;
}

std::vector<float> OutputDevice::pull(size_t frames, bool& ended)
{
    std::vector<float> out(frames * size_t(channels_), std::numeric_limits<float>::quiet_NaN());
    ended = fill(out.data(), frames, size_t(channels_)).runEnded;
    return out;
}

std::vector<float> OutputDevice::play_run(size_t bufferFrames, size_t limit)
{
    std::vector<float> played;
    bool ended = false;
    // Reaching limit without an end leaves the device running and run_finished uncalled.
    for (size_t i = 0; i < limit && !ended; ++i) {
        const std::vector<float> buffer = pull(bufferFrames, ended);
        for (size_t f = 0; f < bufferFrames; ++f)
            if (!std::isnan(buffer[f * size_t(channels_)]))
                played.push_back(buffer[f * size_t(channels_)]);
    }
    if (ended) {
        deviceRunning_ = false;
        run_finished();
    }
    return played;
}

} // namespace soundharness
