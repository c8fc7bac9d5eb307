/*
 * Keeps the analog-output state that the caller and the device's filling thread share: the
 * properties, the queued waveforms, the current waveform index and the run flags, most of it read
 * or changed under state_. start resets the run, opens the device and, for an Immediate trigger,
 * starts it; trigger counts a trigger and, for Manual, starts the device. fill copies waveform
 * frames into the device's buffer. At each waveform's end, ends_pass decides between playing on
 * and ending, and end_run stores a stop code. run_finished or the next trigger applies that code
 * through apply_stop, unless stop replaces it first.
 */
#include "WaveformQueue.h"

#include <algorithm>
#include <cmath>

#include "SoundTaskTexts.h"
#include "Truncation.h"
#include "daq_error.h"

using namespace acqcore_numbers;

namespace {

// An unassigned ManualTriggerNextWF is stored as a 0-by-0 property.
bool IsEmpty(const Property& p)
{
    return p.rows == 0 && p.cols == 0;
}

constexpr char kNextUnassigned[] = "ManualTriggerNextWF must be assigned when ManualTriggerWFOutput is Chosen.";

} // namespace

template <typename T>
WaveformQueue<T>::WaveformQueue(uint64_t taskNumber) : AOTask(taskNumber)
{
}

template <typename T>
WaveformQueue<T>::~WaveformQueue() = default;

template <typename T>
void WaveformQueue<T>::create_properties(double rate)
{
    // Cached apart from the property so rate() needs no lock; start refreshes it from SampleRate.
    rate_ = rate;
    set("InitialTriggerTime", Property("InitialTriggerTime", 0.0));
    set("RepeatOutput", Property("RepeatOutput", 0.0));
    try {
        set("SampleRate", Property("SampleRate", rate));
    } catch (const daq_warning&) {
        // The device's rule moved its own default; the moved rate stands.
    }
    set("TriggersExecuted", Property("TriggersExecuted", 0.0));
    set("TriggerType", Property("TriggerType", "Immediate"));
    set("WaveformsQueued", Property("WaveformsQueued", 0.0));
    set("ManualTriggerWFOutput", Property("ManualTriggerWFOutput", "All"));
    set("ManualTriggerNextWF", Property("ManualTriggerNextWF", std::vector<double>{}, 0, 0));
    set("RegenerationMode", Property("RegenerationMode", 0.0));
}

template <typename T>
void WaveformQueue<T>::adjust_property(const CStringEx&, Property&, std::string&)
{
}

template <typename T>
void WaveformQueue<T>::rate_changed()
{
}

template <typename T>
double WaveformQueue<T>::rate() const
{
    return rate_;
}

template <typename T>
void WaveformQueue<T>::store_property(const CStringEx& name, Property value)
{
    StateGuard guard(state_);
    Setable::set(name, std::move(value));
}

// Checks the Running and Logging rules under the lock, lets the device adjust or reject the value
// without the lock, then stores it and refreshes the cached mode fields.
template <typename T>
void WaveformQueue<T>::set(const CStringEx& name, Property value)
{
    {
        StateGuard guard(state_);
        auto existing = properties.find(name);
        // An unchanged value is accepted even while the task is running.
        if (existing != properties.end() && existing->second == value)
            return;
        // The next waveform may be chosen while running, between triggers; only Logging blocks it.
        if (name == "ManualTriggerNextWF") {
            if (logging_)
                throw daq_error("%s: Property can not be set while Logging is set to 'On'.", name.c_str());
        } else if (running_) {
            throw daq_error("%s: Property can not be set while Running is set to 'On'.", name.c_str());
        }
    }
    std::string warning;
    // A rule that throws leaves the property unchanged; a warning is thrown only after the value
    // is stored.
    adjust_property(name, value, warning);
    {
        StateGuard guard(state_);
        Setable::set(name, std::move(value));
        if (Setable::updated("TriggerType"))
            triggerType_ = Setable::get("TriggerType", true).text() == "Immediate" ? 0 : 1;
        if (Setable::updated("ManualTriggerWFOutput")) {
            const CStringEx mode = Setable::get("ManualTriggerWFOutput", true).text();
            // outputMode_ is 0 for All, 1 for One and 2 for any other text (Chosen).
            outputMode_ = mode == "All" ? 0 : mode == "One" ? 1 : 2;
        }
        if (Setable::updated("RegenerationMode"))
            regeneration_ = Setable::get("RegenerationMode", true).scalar() == 1;
        // A new choice in a running Manual Chosen task resets the current waveform in the queue,
        // then selects the new one for the next trigger.
        if (Setable::updated("ManualTriggerNextWF") && running_ && triggerType_ == 1 && outputMode_ == 2) {
            if (queue_)
                queue_->reset(current_, false);
            select_locked();
        }
    }
    if (!warning.empty())
        throw daq_warning(warning);
}

template <typename T>
Property WaveformQueue<T>::get(const CStringEx& name, bool clear)
{
    StateGuard guard(state_);
    // The count is refreshed on each read, since putdata and stops change it.
    if (name == "WaveformsQueued")
        Setable::set(name, Property(name, double(queue_ ? queue_->count() : 0)));
    return Setable::get(name, clear);
}

template <typename T>
bool WaveformQueue<T>::updated(const CStringEx& name)
{
    StateGuard guard(state_);
    return Setable::updated(name);
}

template <typename T>
bool WaveformQueue<T>::exist(const CStringEx& name)
{
    StateGuard guard(state_);
    return Setable::exist(name);
}

template <typename T>
void WaveformQueue<T>::eventreader(Events& out, uint64_t from, uint64_t to)
{
    StateGuard guard(state_);
    EventLogger::eventreader(out, from, to);
}

template <typename T>
void WaveformQueue<T>::eventreader(Events& out)
{
    StateGuard guard(state_);
    EventLogger::eventreader(out);
}

template <typename T>
void WaveformQueue<T>::running(bool value)
{
    StateGuard guard(state_);
    running_ = value;
}

template <typename T>
bool WaveformQueue<T>::running() const
{
    StateGuard guard(state_);
    return running_;
}

template <typename T>
void WaveformQueue<T>::logging(bool value)
{
    StateGuard guard(state_);
    logging_ = value;
}

template <typename T>
bool WaveformQueue<T>::logging() const
{
    StateGuard guard(state_);
    return logging_;
}

template <typename T>
size_t WaveformQueue<T>::stop_code() const
{
    StateGuard guard(state_);
    return stopCode_;
}

template <typename T>
bool WaveformQueue<T>::manual_trigger() const
{
    StateGuard guard(state_);
    return triggerType_ == 1;
}

template <typename T>
bool WaveformQueue<T>::chosen_output() const
{
    StateGuard guard(state_);
    return outputMode_ == 2;
}

template <typename T>
void WaveformQueue<T>::addchannel(int id, float lo, float hi)
{
    // The channel list is fixed while running, so the call is ignored then.
    if (running())
        return;
    const int channels = device_channels();
    // ids are stored 0-based, so channel 1 becomes id 0.
    if (id < 1 || id > channels)
        throw daq_error(kChannelOutOfRange, id, channels);
    StateGuard guard(state_);
    // Data queued for the old channel list is dropped.
    queue_.reset();
    AnalogChannels::addchannel(id - 1, lo, hi);
}

template <typename T>
void WaveformQueue<T>::clearchannels()
{
    StateGuard guard(state_);
    if (running_)
        return;
    queue_.reset();
    AnalogChannels::clearchannels();
}

template <typename T>
size_t WaveformQueue<T>::nchan()
{
    StateGuard guard(state_);
    return ids.size();
}

// A waveform of a partial last frame would never be done, and one shorter
// than a frame would give the device nothing to play.
template <typename T>
void WaveformQueue<T>::check_whole_frames(size_t values)
{
    const size_t channels = ids.size();
    // With 2 channels, 6 values pass, but 5 or 0 values throw.
    if (channels != 0 && (values == 0 || values % channels != 0))
        throw daq_error(kPartialFrames, int(values), int(channels));
}

template <typename T>
size_t WaveformQueue<T>::putdata(double* data, size_t n)
{
    std::shared_ptr<AOBlob<T>> queue;
    {
        StateGuard guard(state_);
        // A call with n == 0 only makes sure a queue exists.
        if (n != 0)
            check_whole_frames(n);
        if (!queue_)
            queue_ = std::make_shared<AOBlob<T>>();
        queue = queue_;
    }
    // The copy runs outside state_, on the queue taken under it.
    if (n != 0)
        queue->put(data, n);
    return n;
}

template <typename T>
size_t WaveformQueue<T>::putsample(double*, size_t)
{
    throw daq_error("This hardware does not support PUTSAMPLE. Use PUTDATA instead.");
}

template <typename T>
uint64_t WaveformQueue<T>::samplesOutput()
{
    return samplesOutput_;
}

template <typename T>
uint64_t WaveformQueue<T>::samplesAvailable()
{
    std::shared_ptr<AOBlob<T>> queue;
    size_t channels;
    {
        StateGuard guard(state_);
        queue = queue_;
        channels = ids.size();
    }
    // Gives frames rather than values: 10 values left over 2 channels give 5.
    return queue && channels ? queue->remaining() / channels : 0;
}

template <typename T>
void WaveformQueue<T>::write_event(const char* name)
{
    // Every caller here holds state_.
    const int executed = truncate_to_int32(Setable::get("TriggersExecuted", true).scalar());
    // Through the virtual count: a device that repeats a pass itself knows
    // better than the frames filled.
    EventLogger::eventmarker(name, EventLogger::now(), samplesOutput(), -1, executed);
}

template <typename T>
void WaveformQueue<T>::select_waveform()
{
    StateGuard guard(state_);
    select_locked();
}

template <typename T>
void WaveformQueue<T>::select_locked()
{
    // Only a Manual trigger with Chosen output picks its waveform; in other modes current_ stays
    // as it is.
    if (triggerType_ != 1 || outputMode_ != 2)
        return;
    const Property next = Setable::get("ManualTriggerNextWF", true);
    if (IsEmpty(next))
        throw daq_error("%s", kNextUnassigned);
    const size_t count = queue_ ? queue_->count() : 0;
    // The property is 1-based, so 3 picks index 2; 0 becomes the largest index after the
    // subtraction and fails the range check.
    const uint64_t chosen = truncate_to_uint64(next.scalar()) - 1;
    if (chosen >= count)
        throw daq_error("ManualTriggerNextWF must be between 1 and %d (the number of waveforms queued).", int(count));
    current_ = size_t(chosen);
}

template <typename T>
void WaveformQueue<T>::start()
{
    // Halted first, so that no fill from an earlier run overlaps the reset of the counters.
    halt_device();
    try {
        {
            StateGuard guard(state_);
            running_ = true;
            runEnded_ = false;
            events.clear();
            triggerSample = NoTrigger;
            Setable::set("TriggersExecuted", Property("TriggersExecuted", 0.0));
            Setable::set("InitialTriggerTime", Property("InitialTriggerTime", 0.0));
            passes_ = 0;
            current_ = 0;
            samplesOutput_ = 0;
            const double rate = Setable::get("SampleRate", true).scalar();
            // rate_changed runs only when SampleRate differs from the cached rate, which lets the
            // device reopen at the new rate.
            if (rate != rate_) {
                rate_ = rate;
                rate_changed();
            }
        }
        // Called without the lock; a failure reaches the catch below, which clears Running and
        // halts.
        open_device();
        bool startsDevice;
        {
            StateGuard guard(state_);
            if (!queue_)
                throw daq_error("Data must be queued using PUTDATA before starting.");
            if (ids.empty())
                throw daq_error("%s", kNoChannels);
            // Each queued waveform must still fill whole frames for the current channel list.
            for (size_t i = 0, n = queue_->count(); i < n; ++i)
                check_whole_frames(queue_->size(i));
            select_locked();
            // A Manual task waits for trigger() to start the device.
            startsDevice = triggerType_ != 1;
            // "Start" and the Immediate trigger are logged before the device
            // plays, so that a short run cannot log its end first.
            write_event("Start");
            // An Immediate start counts as the first trigger, so TriggersExecuted becomes 1 and
            // InitialTriggerTime is set.
            if (triggerType_ == 0) {
                logging_ = true;
                const double executed = Setable::get("TriggersExecuted", true).scalar() + 1;
                Setable::set("TriggersExecuted", Property("TriggersExecuted", executed));
                if (executed == 1)
                    Setable::set("InitialTriggerTime", Property("InitialTriggerTime", EventLogger::now()));
                write_event("Trigger");
            }
        }
        if (startsDevice)
            start_device(DeviceStep::AtStart);
    } catch (...) {
        running(false);
        halt_device();
        throw;
    }
}

template <typename T>
void WaveformQueue<T>::trigger()
{
    bool manual;
    {
        StateGuard guard(state_);
        // A run that ended by itself is settled before the next begins,
        // whether or not its finished report has come.
        if (runEnded_) {
            runEnded_ = false;
            // With an infinite RepeatOutput, the ended run's stop code is not applied.
            if (!std::isinf(Setable::get("RepeatOutput", true).scalar())) {
                try {
                    apply_stop(stopCode_);
                } catch (const std::exception&) {
                    // As from the device's report: nothing to tell.
                }
            }
        }
        if (!running_)
            throw daq_error("%s", kTriggerNotRunning);
        if (triggerType_ == 1 && outputMode_ == 2 && IsEmpty(Setable::get("ManualTriggerNextWF", true)))
            throw daq_error("%s", kNextUnassigned);
        logging_ = true;
        manual = triggerType_ == 1;
        // Each Manual trigger starts a fresh count of repeated passes.
        if (manual)
            passes_ = 0;
        const double executed = Setable::get("TriggersExecuted", true).scalar() + 1;
        Setable::set("TriggersExecuted", Property("TriggersExecuted", executed));
        if (executed == 1)
            Setable::set("InitialTriggerTime", Property("InitialTriggerTime", EventLogger::now()));
        write_event("Trigger");
    }
    if (!manual)
        return;
    try {
        start_device(DeviceStep::AtTrigger);
    } catch (...) {
        // Logging is turned off again if the device fails to start; TriggersExecuted keeps its
        // increment.
        logging(false);
        throw;
    }
}

template <typename T>
void WaveformQueue<T>::stop()
{
    running(false);
}

template <typename T>
void WaveformQueue<T>::stop(size_t code)
{
    {
        StateGuard guard(state_);
        // A zero code picks the default: 5 (Stop, Running off) with regeneration, or 7 (Stop,
        // delete queue, Running off) without.
        if (code == 0)
            code = regeneration_ ? 5 : 7;
        // A task that is not running only has its queue deleted (code 2).
        if (!running_)
            code = 2;
        // The caller's stop replaces whatever a finished run left.
        runEnded_ = false;
    }
    // Called with state_ released, because the device's fill takes state_ and halting may wait for
    // it.
    halt_device();
    StateGuard guard(state_);
    apply_stop(code);
}

// The stop code's bits, without the device: 1 "Stop", 2 delete the queue,
// 4 Running off, 8 select the chosen waveform again, 16 (with 8, Manual
// Chosen) empty ManualTriggerNextWF instead.
template <typename T>
void WaveformQueue<T>::apply_stop(size_t code)
{
    if (code & 1)
        write_event("Stop");
    if (code & 2)
        queue_.reset();
    // A failed reselection is held until Logging and Running are updated, then rethrown.
    std::exception_ptr failure;
    if (code & 8) {
        try {
            if ((code & 16) && triggerType_ == 1 && outputMode_ == 2)
                Setable::set("ManualTriggerNextWF", Property("ManualTriggerNextWF", std::vector<double>{}, 0, 0));
            else
                select_locked();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    logging_ = false;
    if (code & 4)
        running_ = false;
    if (failure)
        std::rethrow_exception(failure);
}

template <typename T>
void WaveformQueue<T>::run_finished()
{
    StateGuard guard(state_);
    // Only a run that fill ended, and that trigger, stop or fill_pass has not yet settled, has its
    // code applied here.
    if (!runEnded_)
        return;
    runEnded_ = false;
    if (std::isinf(Setable::get("RepeatOutput", true).scalar()))
        return;
    try {
        apply_stop(stopCode_);
    } catch (const std::exception&) {
        // Nothing reaches the caller from the device's thread.
    }
}

// The current waveform has ended: moves on, and says whether the run ends.
template <typename T>
bool WaveformQueue<T>::ends_pass(AOBlob<T>& queue)
{
    const size_t count = queue.count();
    // A Manual task in One or Chosen mode ends a pass at the end of each waveform.
    bool passOver = triggerType_ == 1 && outputMode_ != 0;
    if (!passOver) {
        // For example, with 3 waveforms, index 2 wraps to 0 and the pass is over, while index 0
        // moves to 1 and play goes on.
        current_ = (current_ + 1) % count;
        passOver = current_ == 0;
        if (!passOver) {
            queue.reset(current_, false);
            return false;
        }
    }
    uint64_t repeat;
    {
        StateGuard guard(state_);
        // fill_pass sets singlePass_, so a single pass ends the run whatever RepeatOutput holds.
        repeat = singlePass_ ? 0 : truncate_to_uint64(Setable::get("RepeatOutput", true).scalar());
    }
    // A RepeatOutput of 2 plays 3 passes: at passes_ 0 and 1 the pass repeats, and at 2 the run
    // ends.
    if (repeat > passes_) {
        ++passes_;
        queue.reset(current_, false);
        return false;
    }
    ++passes_;
    return true;
}

template <typename T>
void WaveformQueue<T>::end_run(AOBlob<T>& queue)
{
    const size_t count = queue.count();
    if (triggerType_ == 1) {
        // In All mode, regeneration rewinds the whole queue for the next trigger.
        if (outputMode_ == 0 && regeneration_) {
            queue.rewind();
        } else if (outputMode_ == 1) {
            // One mode moves on to the next waveform, wrapping after the last.
            current_ = (current_ + 1) % count;
            if (regeneration_)
                queue.reset(current_, true);
        } else if (outputMode_ == 2 && regeneration_) {
            queue.reset(current_, true);
        }
    }
    size_t code;
    // Only a Manual task has a next trigger to play what is left. An
    // Immediate run that ends is over: a waveform queued too late for it
    // goes with the used-up queue, or waits rewound with regeneration.
    if (queue.remaining() == 0 || triggerType_ != 1) {
        // Code 13 is Stop, Running off and reselect (1+4+8); code 7 is Stop, delete queue and
        // Running off.
        code = regeneration_ ? 13 : 7;
        if (regeneration_)
            queue.rewind();
    } else {
        // Code 8 only reselects, and the task keeps running for the next trigger.
        code = 8;
        if (outputMode_ == 2)
            queue.reset(current_, false);
    }
    StateGuard guard(state_);
    stopCode_ = code;
    runEnded_ = true;
}

template <typename T>
FillVerdict WaveformQueue<T>::fill_pass(T* out, size_t frames, size_t deviceChannels)
{
    {
        StateGuard guard(state_);
        singlePass_ = true;
    }
    // Called without the lock, since fill takes state_ itself.
    const FillVerdict verdict = fill(out, frames, deviceChannels);
    StateGuard guard(state_);
    singlePass_ = false;
    if (verdict.runEnded)
        runEnded_ = false;
    return verdict;
}

template <typename T>
FillVerdict WaveformQueue<T>::fill(T* out, size_t frames, size_t deviceChannels)
{
    std::shared_ptr<AOBlob<T>> queue;
    {
        StateGuard guard(state_);
        // An ended run writes nothing more and does not report its end again.
        if (!running_ || runEnded_)
            return {};
        queue = queue_;
        if (!queue || queue->count() == 0 || ids.empty()) {
            // Nothing to play: the run is over, as for a used-up queue.
            stopCode_ = 7;
            runEnded_ = true;
            return {true};
        }
    }
    // The channel list does not change while the task runs.
    const size_t channels = ids.size();
    size_t remaining = frames;
    for (;;) {
        // Past the end: the last waveform.
        const size_t index = std::min(current_, queue->count() - 1);
        const typename AOBlob<T>::Unplayed w = queue->unplayed(index);
        // For example, 10 values over 2 channels leave 5 frames: a 4-frame buffer takes 4 and
        // returns, and the next buffer takes 1 and moves on.
        const size_t left = w.values / channels;
        const size_t k = std::min(left, remaining);
        const T* from = w.data;
        for (size_t f = 0; f < k; ++f, out += deviceChannels, from += channels)
            for (size_t c = 0; c < channels; ++c)
                out[ids[c]] = from[c];
        // A finished waveform is advanced by its whole remainder.
        queue->advance(index, k < left ? k * channels : w.values);
        samplesOutput_ += k;
        remaining -= k;
        // The buffer filled up before the waveform ended.
        if (k < left)
            return {};
        if (ends_pass(*queue)) {
            end_run(*queue);
            return {true};
        }
    }
}

// The template is compiled and exported for float and double samples only.
template class __declspec(dllexport) WaveformQueue<float>;
template class __declspec(dllexport) WaveformQueue<double>;
