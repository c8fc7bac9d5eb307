#pragma once

#include <windows.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <atomic>
#include <memory>
#include <thread>

#include "TriggerEngine.h"
#include "WasapiDevice.h"
#include "WasapiException.h"

// The analog-input task of the wasapi adaptor: the trigger engine over one
// capture endpoint, in the format chosen from the device's list ("Format",
// or the first whose rate reaches "SampleRate"). An event-driven capture
// thread in the "Pro Audio" class drains every pending packet on each wake,
// converting it to float samples, and has each analysed.
class ACQCORE_API Wasapi_AITask final : public TriggerEngine<float>, public WasapiException
{
public:
    Wasapi_AITask(WasapiDevice* device, uint64_t taskNumber);
    ~Wasapi_AITask() override;

    void trigger(size_t offset) override;

    const WasapiFormat& current_format() const { return current_; }
    // The capture thread ended on a failure (the task still runs, without
    // data, until it is stopped).
    bool capture_failed() const { return captureFailed_; }

private:
    struct HandleCloser
    {
        void operator()(HANDLE h) const { CloseHandle(h); }
    };
    using Handle = std::unique_ptr<void, HandleCloser>;

    void open_device() override;
    void arm_device() override;
    void start_device(DeviceStep step) override;
    void halt_device() override;
    int device_channels() override;
    void check_start() override;
    void adjust_property(const CStringEx& name, Property& value, std::string& warning) override;

    size_t entry_for_rate(double rate) const;
    void select_format(size_t index);
    void init_capture();
    void capture();
    bool drain();
    // Halts the client and drops what it captured and nobody took.
    void halt_for_trigger();
    // The frames of one packet that were stored; empty when none was pending.
    size_t fetch_data(bool& empty);

    WasapiDevice* device_;
    Microsoft::WRL::ComPtr<IMMDevice> endpoint_;
    Microsoft::WRL::ComPtr<IAudioClient> client_;
    Microsoft::WRL::ComPtr<IAudioCaptureClient> capture_;
    Handle shutdown_;
    Handle samplesReady_;
    std::thread thread_;
    DWORD timeout_ = 1;
    WasapiFormat current_;
    bool floatSamples_ = false;
    std::atomic<bool> captureFailed_{false};
    // Held by the capture thread for each packet (taking, storing,
    // analysing and any halt that follows) and by a trigger for all of its
    // steps, so that each sees the other's work whole: a trigger never lands
    // between a stretch's end and the halt it calls for, and every packet
    // taken before a trigger is stored before the trigger's stretch opens.
    CriticalSection clientLock_;
};
