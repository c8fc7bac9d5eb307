/*
 * Plays the waveform queue through a PortAudio output stream. open_device opens the stream with
 * buffers of a tenth of the rate, and only if none has been opened since the rate last changed.
 * start_device starts the stream, first aborting it if it still runs, and halt_device aborts it.
 * PortAudio's thread fills each buffer through StreamCallback, which returns paComplete once fill
 * ends the run; FinishedCallback then has the queue apply the run's stop code.
 */
#include "WS_AOTask.h"

#include <algorithm>

#include "WinsoundDevice.h"

WS_AOTask::WS_AOTask(WinsoundDevice* device, uint64_t taskNumber)
    : WaveformQueue<float>(taskNumber), device_(device)
{
    create_properties(NearestRate(device_->outputRates, 8000));
}

WS_AOTask::~WS_AOTask()
{
    halt_device();
    close_stream();
}

void WS_AOTask::rate_changed()
{
    // Clearing the flag makes the next open_device close the stream and reopen it at the new rate.
    streamOpen = 0;
}

int WS_AOTask::device_channels()
{
    return device_->maxOutputChannels;
}

void WS_AOTask::open_device()
{
    if (streamOpen)
        return;
    close_stream();
    PaStream* opened = nullptr;
    const double r = rate();
    // For example, 44100 Hz gives 4410 frames per buffer, while a rate below 10 Hz gives 0.
    const unsigned long frames = r * 0.1 >= 1 && r < 1e9 ? static_cast<unsigned long>(r * 0.1) : 0;
    check("WS_AOTask::start::Pa_OpenStream",
          Pa_OpenStream(&opened, nullptr, &device_->outputParameters, r, frames, paClipOff, &StreamCallback, this));
    stream = opened;
    check("WS_AOTask::start::Pa_SetStreamFinishedCallback", Pa_SetStreamFinishedCallback(stream, &FinishedCallback));
    streamOpen = 1;
}

void WS_AOTask::start_device(DeviceStep step)
{
    if (stream && Pa_IsStreamStopped(stream) == 0)
        Pa_AbortStream(stream);
    check(step == DeviceStep::AtStart ? "WS_AOTask::start::Pa_StartStream" : "WS_AOTask::trigger::Pa_StartStream",
          stream ? Pa_StartStream(stream) : paBadStreamPtr);
}

void WS_AOTask::halt_device()
{
    if (stream && Pa_IsStreamStopped(stream) == 0)
        Pa_AbortStream(stream);
}

int WS_AOTask::StreamCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                              PaStreamCallbackFlags, void* user)
{
    auto* task = static_cast<WS_AOTask*>(user);
    float* out = static_cast<float*>(output);
    const size_t width = size_t(task->device_->maxOutputChannels);
    // Channels outside the task's list and frames after the data play
    // silence.
    std::fill_n(out, size_t(frames) * width, 0.0f);
    return task->fill(out, frames, width).runEnded ? paComplete : paContinue;
}

void WS_AOTask::FinishedCallback(void* user)
{
    static_cast<WS_AOTask*>(user)->run_finished();
}
