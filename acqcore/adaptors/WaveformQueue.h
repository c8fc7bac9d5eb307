#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "AOBlob.h"
#include "AOTask.h"
#include "CriticalSection.h"

// What the queue makes of an output buffer it has just filled; the
// device's thread acts on it.
struct FillVerdict
{
    bool runEnded = false; // let the device drain and finish
};

// The waveform queue of the analog-output tasks of sound cards and NI
// boards, over the device's sample type. It plays the waveforms queued with
// putdata, all in turn or one per Manual trigger (the next, or a chosen
// one), RepeatOutput + 1 times, and with regeneration keeps the queue,
// rewound, instead of using it up. A run that ends by itself leaves a stop
// code that the device's finished report applies (run_finished).
//
// Threads: the caller's configures, queues, starts, triggers and stops; the
// device's thread fills buffers (fill) and reports the end of a run. The
// queue pointer, properties, events and flags are shared under one short
// state lock, never held across a device call or the copy of a buffer.
// Stop is idempotent: a queue is deleted at most once, and a finished
// report that follows the caller's stop does nothing.
//
// A derived task's destructor must halt its device before the queue goes.
template <typename T>
class WaveformQueue : public AOTask
{
public:
    ~WaveformQueue() override;
    WaveformQueue(const WaveformQueue&) = delete;
    WaveformQueue& operator=(const WaveformQueue&) = delete;

    void start() override;
    void stop() override;
    void stop(size_t code) override;
    void running(bool value) override;
    bool running() const override;
    void logging(bool value) override;
    bool logging() const override;
    void trigger() override;
    size_t putdata(double* data, size_t n) override;
    size_t putsample(double* data, size_t n) override;
    uint64_t samplesOutput() override;
    uint64_t samplesAvailable() override;

    void set(const CStringEx& name, Property value) override;
    Property get(const CStringEx& name, bool clear) override;
    bool updated(const CStringEx& name) override;
    bool exist(const CStringEx& name) override;
    void eventreader(Events& out, uint64_t from, uint64_t to) override;
    void eventreader(Events& out) override;

    void addchannel(int id, float lo, float hi) override;
    void clearchannels() override;
    size_t nchan() override;

    // The device's side. fill writes up to frames frames of the queue into
    // out, one value per list channel at its device channel of frames
    // deviceChannels wide; what it does not write is left as it was.
    FillVerdict fill(T* out, size_t frames, size_t deviceChannels);
    // The device has finished a run that fill ended: applies its stop code
    // (unless RepeatOutput is infinite), without touching the device.
    void run_finished();

    // Selects the chosen waveform of a Manual task in Chosen mode.
    void select_waveform();

    double rate() const;
    size_t stop_code() const;
    // TriggerType and ManualTriggerWFOutput as the queue reads them: a
    // device that acts on them follows the same reading.
    bool manual_trigger() const;
    bool chosen_output() const;

protected:
    explicit WaveformQueue(uint64_t taskNumber);

    // Creates every property; SampleRate through the device's rule.
    void create_properties(double rate);

    enum class DeviceStep { AtStart, AtTrigger };

    // Hooks, called on the caller's thread without the state lock.
    virtual void open_device() = 0;
    // start_device: play from the current waveform; a device whose last
    // run finished by itself is brought to a halt first.
    virtual void start_device(DeviceStep step) = 0;
    // halt_device: nothing is filled after it returns; harmless when
    // halted already.
    virtual void halt_device() = 0;
    virtual int device_channels() = 0;
    virtual void rate_changed();
    virtual void adjust_property(const CStringEx& name, Property& value, std::string& warning);

    void store_property(const CStringEx& name, Property value);

    // For a device that repeats a pass itself: fills as if RepeatOutput
    // were 0, and a run this ends is the device's to settle, so neither
    // run_finished nor the next trigger applies its stop code.
    FillVerdict fill_pass(T* out, size_t frames, size_t deviceChannels);

    using StateGuard = std::lock_guard<CriticalSection>;
    mutable CriticalSection state_;

private:
    void select_locked();
    void apply_stop(size_t code);
    void write_event(const char* name);
    void check_whole_frames(size_t values);
    bool ends_pass(AOBlob<T>& queue);
    void end_run(AOBlob<T>& queue);

    std::shared_ptr<AOBlob<T>> queue_;
    double rate_ = 0.0;
    int triggerType_ = 0; // 0 Immediate, 1 Manual
    int outputMode_ = 0;  // 0 all, 1 one, 2 chosen
    size_t passes_ = 0;
    size_t current_ = 0;
    bool regeneration_ = false;
    std::atomic<uint64_t> samplesOutput_{0};
    size_t stopCode_ = 0;
    bool runEnded_ = false; // fill ended a run whose finished report is due
    bool singlePass_ = false; // fill_pass is filling
};

#if defined(ACQCORE_BUILD)
extern template class __declspec(dllexport) WaveformQueue<float>;
extern template class __declspec(dllexport) WaveformQueue<double>;
#else
extern template class __declspec(dllimport) WaveformQueue<float>;
extern template class __declspec(dllimport) WaveformQueue<double>;
#endif
