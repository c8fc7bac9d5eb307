#pragma once

#include <cstdint>

#include "NIBoard.h"
#include "NIException.h"
#include "TriggerEngine.h"

// Analog input of an NI device with its own sample clock, continuously, the
// trigger engine deciding what is logged. The driver calls back every N
// samples (about 15 ms) on a thread of its own; the callback only tries the
// task's lock, reads what the driver holds straight into the buffer and
// runs the engine's analysis. The caller's data queries first pull what the
// driver holds, waiting for the lock.
class NI_AITask final : public TriggerEngine<double>, public NIException
{
public:
    NI_AITask(NIBoard& board, uint64_t taskNumber);
    ~NI_AITask() override;

    void start() override;
    void stop() override;
    void trigger(size_t offset) override;
    void addchannel(int id, float lo, float hi) override;
    void clearchannels() override;

    void flushdata(size_t nseg) override;
    size_t getdata(double* out, size_t outSize, size_t n, GetDataInfo* info, void* reserved) override;
    size_t peekdata(double* out, size_t outSize, void* reserved) override;
    uint64_t samplesAcquired() override;
    uint64_t samplesAvailable() override;
    uint64_t flushmarker() override;
    uint64_t frontmarker() override;
    uint64_t backmarker() override;
    uint64_t peekfront(double* out, size_t outSize, void* reserved) override;
    size_t getback(double* out, size_t outSize, void* reserved) override;
    size_t getsample(double* out, size_t outSize, void* reserved) override;

protected:
    // Moves what the driver holds into the buffer; samples per channel.
    size_t fetch_data(bool wait);
    // The every-N-samples callback's work.
    void analyze_samples();
    int32_t DAQmxErrChk(const char* place, int32_t error) override;

    void open_device() override;
    void arm_device() override;
    void start_device(DeviceStep step) override;
    void halt_device() override;
    int device_channels() override;
    void rate_changed() override;
    void adjust_property(const CStringEx& name, Property& value, std::string& warning) override;
    // As much as the driver buffers: 30 events.
    size_t block_samples() override;

private:
    static int32 CVICALLBACK OnEveryN(TaskHandle, int32, uInt32, void* task);
    size_t fetchLocked();
    bool manualOnTrigger();
    void createChannels(const char* place);
    CStringEx driverTaskName() const;
    // Samples per channel per driver event: about 15 ms, even, at least 2.
    uint32_t samplesPerEvent() const;

    NIBoard& board;
    CriticalSection lock; // the reading of samples; the callback only tries it
    int32_t terminalConfig = DAQmx_Val_Diff;
    // Whether the driver task acquires: not before start starts it, nor
    // while a Manual task waits for the trigger that starts it again. A
    // read then has nothing to take.
    bool acquiring = false;
};
