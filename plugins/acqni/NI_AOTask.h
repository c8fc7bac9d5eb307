#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <vector>

#include "NIBoard.h"
#include "NIException.h"
#include "WaveformQueue.h"

// Analog output of an NI device with its own sample clock: the waveform
// queue played as buffered generations. Each generation is one pass of the
// queue (the whole queue, or one waveform per Manual trigger) written to the
// driver once; the driver plays it RepeatOutput + 1 times, or for ever, and
// reports a finite generation's end through its done event on a thread of
// its own. The done event then applies the stop code the pass left: end the
// task, or load the next waveform for the next trigger.
//
// Every caller's operation holds the task's lock. The done callback only
// tries it: when the caller is inside, the callback returns at once and the
// caller's next call applies the finished generation (the driver's thread
// never waits for the caller, who may be stopping that very driver task). A
// driver error met by the callback is raised by the caller's next call.
class NI_AOTask final : public WaveformQueue<double>, public NIException
{
public:
    NI_AOTask(NIBoard& board, uint64_t taskNumber);
    ~NI_AOTask() override;

    void start() override;
    void stop(size_t code) override;
    void trigger() override;
    bool running() const override;
    bool logging() const override;
    size_t putdata(double* data, size_t n) override;
    size_t putsample(double* data, size_t n) override;
    uint64_t samplesOutput() override;
    uint64_t samplesAvailable() override;
    void set(const CStringEx& name, Property value) override;
    Property get(const CStringEx& name, bool clear) override;
    void addchannel(int id, float lo, float hi) override;
    void clearchannels() override;

protected:
    // Prepares the driver task for the next generation and commits it.
    void load_waveform();
    // Writes the generation's scans into the driver's buffer.
    void fill_data(const std::vector<double>& scans, uint64_t length);
    int32_t DAQmxErrChk(const char* place, int32_t error) override;

    void open_device() override;
    void start_device(DeviceStep step) override;
    void halt_device() override;
    int device_channels() override;
    void rate_changed() override;

private:
    static int32 CVICALLBACK OnDone(TaskHandle, int32, void* task);
    // Under the lock: applies a done event the callback had to leave.
    void settle();
    // settle, then raises what the callback could not.
    void settleAndRaise();
    void finishGeneration();
    void stopLocked(size_t code);
    // One pass of the queue, scans in the channel list's order; its stop
    // code is left for the done event.
    std::vector<double> takePass();
    // The on-demand task's one scan; samples per channel written.
    size_t writeSample(const double* values);
    void createChannels(const char* place);
    CStringEx driverTaskName() const;

    NIBoard& board;
    mutable CriticalSection lock;
    std::atomic<bool> doneWaiting{false};
    std::exception_ptr deferred;
    // Samples per channel generated before the latest manual start.
    uint64_t outputOffset = 0;
    // The driver task has been started in this run (its count is ours).
    bool counting = false;
    // A timed generation is under way and its done event not yet applied.
    bool generating = false;
    // A committed generation waits for its trigger.
    bool loaded = false;
};
