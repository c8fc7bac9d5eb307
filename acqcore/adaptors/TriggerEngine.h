#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AIBlob.h"
#include "AITask.h"
#include "CriticalSection.h"

// What the engine makes of a block it has just analysed; the device's
// thread acts on it, since only that thread may halt its own delivery
// without stalling it (PortAudio waits a second for an abort requested from
// inside its callback).
enum class BlockVerdict
{
    Continue,         // keep delivering
    HaltUntilTrigger, // halt the device; the next trigger starts it again
    Finished,         // the last stretch is complete: the task has stopped
};

// The trigger engine of the analog-input tasks of sound cards and NI
// boards, over the buffer's sample type. It decides which samples are
// logged: a stretch opens at once, on the caller's trigger or when a
// channel crosses a level or a range, reaches back into buffered samples
// for a negative delay, closes after SamplesPerTrigger samples and re-arms
// for TriggerRepeat more.
//
// Threads: the caller's (the gateway's) configures, starts, stops, triggers
// and reads; the device's thread stores each block through store() and
// then calls analyze_samples(). Properties, events, flags and the segment
// bookkeeping are shared between the two under one short state lock, which
// is never held across a device call or a bulk copy. The data operations
// need no task lock: the buffer guards its own positions, and only the
// caller's thread replaces the buffer, with the device halted.
//
// A device supplies the hooks below; a derived task's destructor must halt
// its device before the engine goes away.
template <typename T>
class TriggerEngine : public AITask
{
public:
    ~TriggerEngine() override;
    TriggerEngine(const TriggerEngine&) = delete;
    TriggerEngine& operator=(const TriggerEngine&) = delete;

    void start() override;
    void stop() override;
    void running(bool value) override;
    bool running() const override;
    void logging(bool value) override;
    bool logging() const override;

    void flushdata(size_t nseg) override;
    void trigger(size_t offset) override;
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

    void set(const CStringEx& name, Property value) override;
    Property get(const CStringEx& name, bool clear) override;
    bool updated(const CStringEx& name) override;
    bool exist(const CStringEx& name) override;

    void eventmarker(CStringEx name, double time, uint64_t sample, int channel, int trigger) override;
    void eventreader(Events& out, uint64_t from, uint64_t to) override;
    void eventreader(Events& out) override;

    void addchannel(int id, float lo, float hi) override;
    void clearchannels() override;
    size_t nchan() override;

    // The device's side. A block is stored only while the task runs
    // (accepting); every block stored is then analysed. read(frame,
    // deviceChannel) gives a sample of the block.
    bool accepting() const;
    template <typename Read>
    void store(size_t frames, Read&& read);
    BlockVerdict analyze_samples(size_t frames);

    // Writes an event for the sample offset samples before the end of the
    // buffer.
    void eventmarker(const CStringEx& name, size_t offset);

    double rate() const;

protected:
    explicit TriggerEngine(uint64_t taskNumber);

    // Creates every property but SampleRate and SamplesPerTrigger, which
    // the device sets after (its SampleRate rule decides the value).
    void create_properties();
    // SampleRate through the device's rule, then SamplesPerTrigger as a copy.
    void create_rate(double rate);

    enum class DeviceStep { AtStart, AtTrigger };

    // Hooks, all called on the caller's thread without the state lock.
    // open_device: make the device ready to deliver at rate() (start step).
    virtual void open_device() = 0;
    // arm_device: the new buffer exists; begin waiting for blocks.
    virtual void arm_device();
    // start_device: let blocks flow (at start, or at a Manual trigger that
    // runs the device only from trigger to stretch end).
    virtual void start_device(DeviceStep step) = 0;
    // halt_device: no block is delivered after it returns; harmless when
    // the device is already halted or was never opened.
    virtual void halt_device() = 0;
    // The number of channels the device delivers per frame.
    virtual int device_channels() = 0;
    // SampleRate has a new value that start takes as the rate.
    virtual void rate_changed();
    // A device's own rules for a value about to be stored (its SampleRate
    // rule, its own properties); may change the value and leave a warning
    // to be thrown once it is stored.
    virtual void adjust_property(const CStringEx& name, Property& value, std::string& warning);
    // Checks that start makes before the device is touched (channels that
    // the current format must carry).
    virtual void check_start();
    // Samples per channel in each block of the buffer start makes: 100 ms
    // at rate() unless the device delivers in a size of its own.
    virtual size_t block_samples();

    // Base set and get, with no rules: the device's own bookkeeping.
    void store_property(const CStringEx& name, Property value);
    Property read_property(const CStringEx& name, bool clear);

    using StateGuard = std::lock_guard<CriticalSection>;
    mutable CriticalSection state_;
    std::unique_ptr<AIBlob<T>> buffer_;

private:
    bool manual_on_trigger(); // Manual with ManualTriggerHwOn "Trigger"
    void prepare_start();
    void accept_trigger(size_t offset, bool fromDevice);
    void open_stretch(size_t offset, int64_t d);
    void scan(size_t s);
    void check_channel_id(int id);

    double rate_ = 0.0;
    double samplesPerTrigger_ = 0.0;
    int64_t delay_ = 0;
    int triggerType_ = 0; // 0 Immediate, 1 Manual, 2 Software
    int condition_ = 0;   // 1 rising, 2 falling, 3 leaving, 4 entering
    double low_ = 0.0;
    double high_ = 0.0;
    int triggerChannel_ = -1;
    std::vector<double> window_; // the scan's samples, kept between blocks
};

template <typename T>
template <typename Read>
void TriggerEngine<T>::store(size_t frames, Read&& read)
{
    AIBlob<T>& buffer = *buffer_;
    const size_t channels = ids.size();
    const int* channel = ids.data();
    size_t frame = 0;
    while (frame < frames) {
        size_t room;
        T* head = buffer.writehead(room);
        const size_t k = std::min(frames - frame, room / channels);
        for (size_t f = frame; f < frame + k; ++f, head += channels)
            for (size_t c = 0; c < channels; ++c)
                head[c] = read(f, channel[c]);
        buffer.commit(k * channels);
        frame += k;
    }
}

// The engine is built once in acqcore for both sample types; other modules
// (the NI plug-in) use those builds.
#if defined(ACQCORE_BUILD)
extern template class __declspec(dllexport) TriggerEngine<float>;
extern template class __declspec(dllexport) TriggerEngine<double>;
#else
extern template class __declspec(dllimport) TriggerEngine<float>;
extern template class __declspec(dllimport) TriggerEngine<double>;
#endif
