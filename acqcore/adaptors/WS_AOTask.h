#pragma once

#include "WSException.h"
#include "WaveformQueue.h"

struct WinsoundDevice;

// The analog-output task of the winsound adaptor: the waveform queue played
// through the device's PortAudio output stream in 100 ms buffers. A run
// that ends completes the stream; PortAudio's finished report then applies
// the run's stop code. The caller's thread alone aborts the stream.
class ACQCORE_API WS_AOTask final : public WaveformQueue<float>, public WSException
{
public:
    WS_AOTask(WinsoundDevice* device, uint64_t taskNumber);
    ~WS_AOTask() override;

    static int StreamCallback(const void* input, void* output, unsigned long frames,
                              const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags, void* user);
    static void FinishedCallback(void* user);

private:
    void open_device() override;
    void start_device(DeviceStep step) override;
    void halt_device() override;
    int device_channels() override;
    void rate_changed() override;

    WinsoundDevice* device_;
};
