#pragma once

#include "TriggerEngine.h"
#include "WSException.h"

struct WinsoundDevice;

// The analog-input task of the winsound adaptor: the trigger engine over
// the float samples of the device's PortAudio input stream. The stream is
// opened at start and kept while the rate stays; PortAudio's callback
// stores each 15 ms block and has it analysed, and halts delivery itself
// (by completing) when the engine says so.
class ACQCORE_API WS_AITask final : public TriggerEngine<float>, public WSException
{
public:
    WS_AITask(WinsoundDevice* device, uint64_t taskNumber);
    ~WS_AITask() override;

    // PortAudio's stream callback, the task as user data.
    static int StreamCallback(const void* input, void* output, unsigned long frames,
                              const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags flags, void* user);

private:
    void open_device() override;
    void start_device(DeviceStep step) override;
    void halt_device() override;
    int device_channels() override;
    void rate_changed() override;
    void adjust_property(const CStringEx& name, Property& value, std::string& warning) override;

    WinsoundDevice* device_;
};
