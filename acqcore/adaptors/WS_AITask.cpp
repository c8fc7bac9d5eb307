/*
 * Connects the trigger engine to a PortAudio input stream on a sound device. The constructor
 * creates the engine's properties and a SampleRate nearest 8000 among the device's rates.
 * adjust_property moves an unsupported rate to the nearest listed one with a warning. open_device
 * reuses the stream until rate_changed clears streamOpen. StreamCallback stores each block of
 * interleaved floats and maps the engine's verdict to paContinue or paComplete.
 */
#include "WS_AITask.h"

#include "WinsoundDevice.h"

WS_AITask::WS_AITask(WinsoundDevice* device, uint64_t taskNumber)
    : TriggerEngine<float>(taskNumber), device_(device)
{
    create_properties();
    create_rate(NearestRate(device_->inputRates, 8000));
}

WS_AITask::~WS_AITask()
{
    // The device is halted before the engine's buffer goes away, as the engine requires of derived
    // tasks.
    halt_device();
    close_stream();
}

void WS_AITask::adjust_property(const CStringEx& name, Property& value, std::string& warning)
{
    if (name != "SampleRate" || value.numbers.empty())
        return;
    const double asked = value.numbers[0];
    if (Pa_IsFormatSupported(&device_->inputParameters, nullptr, asked) == paFormatIsSupported)
        return;
    value.numbers[0] = NearestRate(device_->inputRates, asked);
    CStringEx text;
    text.Format("This device does not support the given sampling rate.  %.0f Hz will be used instead.",
                value.numbers[0]);
    warning = text;
}

void WS_AITask::rate_changed()
{
    streamOpen = 0;
}

int WS_AITask::device_channels()
{
    return device_->maxInputChannels;
}

void WS_AITask::open_device()
{
    if (streamOpen)
        return;
    close_stream();
    PaStream* opened = nullptr;
    const double r = rate();
    // About 15 ms per callback, so 8000 Hz gives 120 frames. Below one frame, 0
    // (paFramesPerBufferUnspecified) is passed.
    const unsigned long frames = r * 0.015 >= 1 && r < 1e9 ? static_cast<unsigned long>(r * 0.015) : 0;
    check("WS_AITask::start::Pa_OpenStream",
          Pa_OpenStream(&opened, &device_->inputParameters, nullptr, r, frames, paClipOff, &StreamCallback, this));
    stream = opened;
    streamOpen = 1;
}

// A stream that completed by itself is not stopped yet, and only a stopped
// stream starts again.
void WS_AITask::start_device(DeviceStep step)
{
    if (stream && Pa_IsStreamStopped(stream) == 0)
        Pa_AbortStream(stream);
    check(step == DeviceStep::AtStart ? "WS_AITask::start::Pa_StartStream" : "WS_AITask::trigger::Pa_StartStream",
          stream ? Pa_StartStream(stream) : paBadStreamPtr);
}

void WS_AITask::halt_device()
{
    if (stream && Pa_IsStreamStopped(stream) == 0)
        Pa_AbortStream(stream);
}

int WS_AITask::StreamCallback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                              PaStreamCallbackFlags, void* user)
{
    auto* task = static_cast<WS_AITask*>(user);
    if (!input || !task->accepting())
        return paContinue;
    try {
        const float* samples = static_cast<const float*>(input);
        // The block interleaves all maxInputChannels; only the added channels are copied, by their
        // zero-based device index.
        const size_t width = size_t(task->device_->maxInputChannels);
        task->store(frames, [&](size_t frame, int channel) { return samples[frame * width + size_t(channel)]; });
    } catch (...) {
        return paContinue; // out of memory: this block only
    }
    // Halting from inside the callback would stall it; completing ends the
    // delivery, and the caller's thread aborts the ended stream later.
    return task->analyze_samples(frames) == BlockVerdict::Continue ? paContinue : paComplete;
}
