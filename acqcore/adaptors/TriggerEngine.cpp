/*
 * Implements the analog-input trigger engine shared by sound-card and NI tasks. The caller's
 * settings pass set's rules under the state lock, and start copies them into private fields: rate,
 * stretch length, delay in samples, trigger type, condition, levels and channel. The device's
 * thread stores blocks and then calls analyze_samples. Every trigger goes through accept_trigger,
 * which checks for pretrigger data and opens a buffer segment through open_stretch. A trigger
 * comes at once (Immediate), from the caller (Manual) or from scan finding a crossing (Software).
 * analyze_samples closes the segment after SamplesPerTrigger samples and then re-arms, halts until
 * the next trigger, or finishes the task.
 */
#include "TriggerEngine.h"

#include <windows.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "SoundTaskTexts.h"
#include "Truncation.h"
#include "daq_error.h"

using namespace acqcore_numbers;

namespace {

// Event times are kept in days, so a backdating offset in samples is divided by the rate and then
// by this value.
constexpr double kDaySeconds = 86400.0;
// Sample counts beyond 2^53 are not exact in a double; a stretch that long
// never ends in practice, and so counts as no end.
constexpr double kLongest = 9007199254740992.0;

// A delay in samples that keeps every later sum in range.
int64_t DelaySamples(double samples)
{
    // Clamping to plus or minus 2^53 means a product with up to 1024 channels still fits in int64;
    // for example, a delay of 1e20 samples becomes 2^53.
    samples = std::max(-kLongest, std::min(kLongest, samples));
    return static_cast<int64_t>(truncate_to_uint64(samples));
}

// Values per block of the given length; a rate that is not a number gives
// none, and the buffer then keeps one sample per block.
size_t SamplesIn(double rate, double seconds)
{
    const double n = rate * seconds;
    // For example, 44100 Hz over 0.1 s gives 4410. A product below 1, one at or above 2^53, or a
    // NaN fails the test and gives 0.
    return n >= 1 && n < kLongest ? static_cast<size_t>(n) : 0;
}

// A property with no rows and no columns, which is how TriggerChannel is created, counts as
// unassigned.
bool IsEmpty(const Property& p)
{
    return p.rows == 0 && p.cols == 0;
}

} // namespace

template <typename T>
TriggerEngine<T>::TriggerEngine(uint64_t taskNumber) : AITask(taskNumber)
{
}

template <typename T>
TriggerEngine<T>::~TriggerEngine() = default;

// Each default passes through set and so through adjust_property. TriggerType comes last, so the
// negative-delay rule checks nothing until all three of its properties exist. Setting TriggerType
// also sets TriggerCondition, which finds None already stored and returns early.
template <typename T>
void TriggerEngine<T>::create_properties()
{
    set("InputTypeSet", Property("InputTypeSet", std::vector<CStringEx>{"AC-Coupled"}, 1, 1));
    set("InputType", Property("InputType", "AC-Coupled"));
    set("InitialTriggerTime", Property("InitialTriggerTime", 0.0));
    set("ManualTriggerHwOn", Property("ManualTriggerHwOn", "Start"));
    set("TriggerChannel", Property("TriggerChannel", std::vector<double>{}, 0, 0));
    set("TriggerCondition", Property("TriggerCondition", "None"));
    set("TriggerConditionValue", Property("TriggerConditionValue", 0.0));
    set("TriggerDelay", Property("TriggerDelay", 0.0));
    set("TriggerDelayUnits", Property("TriggerDelayUnits", "Seconds"));
    set("TriggerRepeat", Property("TriggerRepeat", 0.0));
    set("TriggersExecuted", Property("TriggersExecuted", 0.0));
    set("TriggerType", Property("TriggerType", "Immediate"));
}

// A daq_warning from the device's rule means the moved value was still stored, so the stored value
// is read back. That value becomes both rate_ and SamplesPerTrigger, one second of samples. For
// example, if 8000 is asked and the device keeps 11025, both become 11025.
template <typename T>
void TriggerEngine<T>::create_rate(double rate)
{
    rate_ = rate;
    try {
        set("SampleRate", Property("SampleRate", rate));
    } catch (const daq_warning&) {
        // The default is a rate the device listed; a device whose rule still
        // moves it keeps what the rule chose.
    }
    Property stored = read_property("SampleRate", false);
    rate_ = stored.scalar();
    set("SamplesPerTrigger", Property("SamplesPerTrigger", rate_));
}

// Bypasses set's checks and adjust_property; it only takes the state lock.
template <typename T>
void TriggerEngine<T>::store_property(const CStringEx& name, Property value)
{
    StateGuard guard(state_);
    Setable::set(name, std::move(value));
}

template <typename T>
Property TriggerEngine<T>::read_property(const CStringEx& name, bool clear)
{
    StateGuard guard(state_);
    return Setable::get(name, clear);
}

template <typename T>
void TriggerEngine<T>::adjust_property(const CStringEx&, Property&, std::string&)
{
}

// Hooks with nothing to do for devices that need them not. Defined here, not
// in the class: users of the build in acqcore take every member from it.
template <typename T>
void TriggerEngine<T>::arm_device()
{
}

template <typename T>
void TriggerEngine<T>::rate_changed()
{
}

template <typename T>
void TriggerEngine<T>::check_start()
{
}

template <typename T>
double TriggerEngine<T>::rate() const
{
    return rate_;
}

// Checks run on a snapshot under the lock, adjust_property runs without it, and the value is then
// stored under the lock again. Errors are thrown only after adjust_property, and the warning only
// after storing, so a warned value is kept. A value equal to the stored one returns before any
// check, even while running.
template <typename T>
void TriggerEngine<T>::set(const CStringEx& name, Property value)
{
    std::string minimumError, delayError;
    {
        StateGuard guard(state_);
        auto existing = properties.find(name);
        if (existing != properties.end() && existing->second == value)
            return;
        // While running, any changed value is refused, since prepare_start has already copied the
        // properties into the engine's fields.
        if (running_)
            throw daq_error("%s: Property can not be set while Running is set to 'On'.", name.c_str());
        if (name == "SamplesPerTrigger") {
            // NaN would pass a plain "0 or less" test and reach the stretch
            // arithmetic; it gets the same refusal.
            const double n = value.scalar();
            if (!(n > 0))
                minimumError = name + ": Property value can not be set below the minimum value constraint.";
        }
        // Each value is checked with the new one standing in for its own. For example,
        // TriggerDelay -0.5 is refused while TriggerType is Immediate but accepted under Software.
        // Setting TriggerType back to Immediate with that delay stored is refused too.
        if (properties.count("TriggerDelay") && properties.count("TriggerType") &&
            properties.count("ManualTriggerHwOn")) {
            const double delay = (name == "TriggerDelay" ? value : properties["TriggerDelay"]).scalar();
            const CStringEx type = (name == "TriggerType" ? value : properties["TriggerType"]).text();
            const CStringEx hwOn = (name == "ManualTriggerHwOn" ? value : properties["ManualTriggerHwOn"]).text();
            if (delay < 0 && (type == "Immediate" || (type == "Manual" && hwOn == "Trigger")))
                delayError = "Negative TriggerDelay is invalid if TriggerType is set to 'Immediate' or 'Manual' "
                             "with ManualTriggerHwOn being 'Trigger'.";
        }
        // Applies only to a value that holds numbers, so an empty value passes this rule.
        if (name == "TriggerDelay" && !std::isfinite(value.scalar()) && !value.numbers.empty())
            delayError = kDelayNotFinite;
    }
    std::string warning;
    // The checks above saw the value before this call, which may rewrite it; for example, it may
    // move SampleRate to a supported rate.
    adjust_property(name, value, warning);
    if (!minimumError.empty())
        throw daq_error(minimumError);
    if (!delayError.empty())
        throw daq_error(delayError);
    bool typeChanged = false;
    {
        StateGuard guard(state_);
        Setable::set(name, std::move(value));
        if (Setable::updated("TriggerType")) {
            const CStringEx type = Setable::get("TriggerType", true).text();
            // Any text other than Immediate or Manual maps to 2, Software.
            triggerType_ = type == "Immediate" ? 0 : type == "Manual" ? 1 : 2;
            typeChanged = true;
        }
    }
    // This runs with the lock released, since set takes the lock itself. Software defaults its
    // condition to Rising, and the other types to None.
    if (typeChanged)
        set("TriggerCondition", Property("TriggerCondition", triggerType_ == 2 ? "Rising" : "None"));
    if (!warning.empty())
        throw daq_warning(warning);
}

template <typename T>
Property TriggerEngine<T>::get(const CStringEx& name, bool clear)
{
    StateGuard guard(state_);
    return Setable::get(name, clear);
}

template <typename T>
bool TriggerEngine<T>::updated(const CStringEx& name)
{
    StateGuard guard(state_);
    return Setable::updated(name);
}

template <typename T>
bool TriggerEngine<T>::exist(const CStringEx& name)
{
    StateGuard guard(state_);
    return Setable::exist(name);
}

template <typename T>
void TriggerEngine<T>::eventmarker(CStringEx name, double time, uint64_t sample, int channel, int trigger)
{
    StateGuard guard(state_);
    EventLogger::eventmarker(std::move(name), time, sample, channel, trigger);
}

template <typename T>
void TriggerEngine<T>::eventreader(Events& out, uint64_t from, uint64_t to)
{
    StateGuard guard(state_);
    EventLogger::eventreader(out, from, to);
}

template <typename T>
void TriggerEngine<T>::eventreader(Events& out)
{
    StateGuard guard(state_);
    EventLogger::eventreader(out);
}

template <typename T>
void TriggerEngine<T>::running(bool value)
{
    StateGuard guard(state_);
    running_ = value;
}

template <typename T>
bool TriggerEngine<T>::running() const
{
    StateGuard guard(state_);
    return running_;
}

template <typename T>
void TriggerEngine<T>::logging(bool value)
{
    StateGuard guard(state_);
    logging_ = value;
}

template <typename T>
bool TriggerEngine<T>::logging() const
{
    StateGuard guard(state_);
    return logging_;
}

// Blocks are stored exactly while running_ is set, so after stop the device's callback drops what
// it receives.
template <typename T>
bool TriggerEngine<T>::accepting() const
{
    return running();
}

// Ids are one-based here: with 2 device channels, 1 and 2 pass, while 0 or 3 throw.
template <typename T>
void TriggerEngine<T>::check_channel_id(int id)
{
    const int channels = device_channels();
    if (id < 1 || id > channels)
        throw daq_error(kChannelOutOfRange, id, channels);
}

// Ignored while running. The buffer is dropped because its layout follows the channel list, and
// the id is stored zero-based.
template <typename T>
void TriggerEngine<T>::addchannel(int id, float lo, float hi)
{
    if (running())
        return;
    check_channel_id(id);
    buffer_.reset();
    StateGuard guard(state_);
    AnalogChannels::addchannel(id - 1, lo, hi);
}

template <typename T>
void TriggerEngine<T>::clearchannels()
{
    if (running())
        return;
    buffer_.reset();
    StateGuard guard(state_);
    AnalogChannels::clearchannels();
}

template <typename T>
size_t TriggerEngine<T>::nchan()
{
    StateGuard guard(state_);
    return ids.size();
}

// Every caller holds state_. Returns true only for a Manual task whose device runs from trigger to
// stretch end.
template <typename T>
bool TriggerEngine<T>::manual_on_trigger()
{
    return triggerType_ == 1 && Setable::get("ManualTriggerHwOn", true).text() == "Trigger";
}

// Start's steps up to opening the device, under the state lock.
template <typename T>
void TriggerEngine<T>::prepare_start()
{
    StateGuard guard(state_);
    // Set first, so set refuses changes while the values below are read. A throw below leaves it
    // true until start's catch clears it.
    running_ = true;
    if (ids.empty())
        throw daq_error("%s", kNoChannels);
    events.clear();
    triggerSample = NoTrigger;
    buffer_.reset();
    // These counters are reset through Setable::set, bypassing set's rules and its equal-value
    // shortcut.
    Setable::set("TriggersExecuted", Property("TriggersExecuted", 0.0));
    Setable::set("InitialTriggerTime", Property("InitialTriggerTime", 0.0));
    const double rate = Setable::get("SampleRate", true).scalar();
    // rate_changed runs only when SampleRate differs from the last rate taken; WS_AITask uses it
    // to force a new stream.
    if (rate != rate_) {
        rate_ = rate;
        rate_changed();
    }
    samplesPerTrigger_ = Setable::get("SamplesPerTrigger", true).scalar();
    const double delay = Setable::get("TriggerDelay", false).scalar();
    // The delay is converted to samples: 0.25 s at 8000 Hz gives 2000, and -0.1 s gives -800, a
    // pretrigger. With any other units the number is taken as samples.
    delay_ = DelaySamples(Setable::get("TriggerDelayUnits", false).text() == "Seconds" ? delay * rate_ : delay);
    triggerChannel_ = -1;
    // Immediate and Manual need no condition, level or channel, and their events carry channel -1.
    if (triggerType_ != 2)
        return;
    const CStringEx condition = Setable::get("TriggerCondition", false).text();
    // Rising maps to 1, Falling to 2, Leaving to 3, and any other text to 4, entering.
    condition_ = condition == "Rising" ? 1 : condition == "Falling" ? 2 : condition == "Leaving" ? 3 : 4;
    const Property levels = Setable::get("TriggerConditionValue", false);
    const bool range = condition_ >= 3;
    // Edge conditions (1 and 2) take one level, used as both low_ and high_. Range conditions (3
    // and 4) need at least two levels, and the first two are used; for example, Leaving with
    // [-0.2, 0.2] sets low_ to -0.2 and high_ to 0.2.
    if (levels.numbers.size() < 2) {
        if (range)
            throw daq_error("Range triggering requires two values for TriggerConditionValue.");
        if (levels.numbers.empty())
            throw std::out_of_range(kInvalidSubscript);
        low_ = high_ = levels.numbers[0];
    } else {
        if (!range)
            throw daq_error("Edge triggering requires a single value for TriggerConditionValue.");
        low_ = levels.numbers[0];
        high_ = levels.numbers[1];
    }
    const Property channel = Setable::get("TriggerChannel", false);
    if (IsEmpty(channel))
        throw daq_error("TriggerChannel must be assigned when TriggerType is 'Software'.");
    // TriggerChannel is a one-based index into the added channels, not a device id. With three
    // channels added, 1 to 3 are valid and become positions 0 to 2.
    const int64_t position = int64_t(truncate_to_int32(channel.scalar())) - 1;
    if (position < 0 || position >= int64_t(ids.size()))
        throw daq_error("Invalid or deleted object.");
    triggerChannel_ = static_cast<int>(position);
}

// At 44100 Hz this gives 4410 samples per channel, and a rate giving under one sample gives 0.
template <typename T>
size_t TriggerEngine<T>::block_samples()
{
    return SamplesIn(rate(), 0.1);
}

template <typename T>
void TriggerEngine<T>::start()
{
    // The previous run's callback or thread may still be delivering; it
    // must be gone before its buffer is.
    halt_device();
    // Any failure from here clears running, halts the device and rethrows. A failed start
    // therefore leaves no device delivering and set usable again.
    try {
        prepare_start();
        check_start();
        open_device();
        const size_t block = block_samples();
        bool startsDevice;
        {
            StateGuard guard(state_);
            // The buffer is replaced only here, with the device halted, so the callback never
            // finds it changing mid-block.
            buffer_ = std::make_unique<AIBlob<T>>(ids.size(), block);
            window_.clear();
            // A Manual task on Trigger leaves its device idle here; accept_trigger starts it at
            // each trigger.
            startsDevice = !manual_on_trigger();
            // The log shows "Start" before anything the device delivers can
            // trigger, so it is written before the device runs.
            eventmarker("Start", 0);
            // Immediate opens its first stretch at once, at offset 0, while the lock is still
            // held; fromDevice true keeps accept_trigger from starting the device.
            if (triggerType_ == 0)
                accept_trigger(0, true);
        }
        // Device hooks run outside the lock.
        arm_device();
        if (startsDevice)
            start_device(DeviceStep::AtStart);
    } catch (...) {
        running(false);
        halt_device();
        throw;
    }
}

template <typename T>
void TriggerEngine<T>::stop()
{
    {
        StateGuard guard(state_);
        if (running_) {
            // An open stretch is closed with AIBlob<T>::None and a Stop event is written; a task
            // with no open stretch writes no Stop.
            if (buffer_ && buffer_->segment_opened()) {
                buffer_->close_segment(AIBlob<T>::None);
                eventmarker("Stop", 0);
            }
            logging_ = false;
            running_ = false;
        }
    }
    // Runs without the lock and even when the task was not running; halting an already halted
    // device is harmless.
    halt_device();
}

template <typename T>
void TriggerEngine<T>::eventmarker(const CStringEx& name, size_t offset)
{
    StateGuard guard(state_);
    // The time is backdated by the offset: 4410 samples at 44100 Hz is 0.1 s, which is 0.1/86400
    // of a day.
    const double time = EventLogger::now() - double(offset) / rate_ / kDaySeconds;
    // Position counts values over all channels, so dividing by the channel count gives frames. An
    // offset larger than the frames so far gives sample 0.
    const uint64_t samples = buffer_ ? buffer_->position() / ids.size() : 0;
    const uint64_t sample = samples > offset ? samples - offset : 0;
    const int executed = truncate_to_int32(Setable::get("TriggersExecuted", true).scalar());
    EventLogger::eventmarker(name, time, sample, triggerChannel_, executed);
}

template <typename T>
void TriggerEngine<T>::trigger(size_t offset)
{
    {
        // Only the check is made under the lock; it is released because accept_trigger takes the
        // lock itself and may start the device.
        StateGuard guard(state_);
        if (!buffer_ || !running_)
            throw daq_error("%s", kTriggerNotRunning);
    }
    accept_trigger(offset, false);
}

// Steps of a trigger. From the caller it may start a device that runs only
// from trigger to stretch end; from the device (Immediate re-arming, a
// Software crossing) the device is running already.
template <typename T>
void TriggerEngine<T>::accept_trigger(size_t offset, bool fromDevice)
{
    const int64_t channels = int64_t(ids.size());
    // d is the segment start relative to the write position, counted in values. For example, 2
    // channels, delay -800 and offset 100 give 2 × (-900) = -1800, which is 900 frames back. The
    // offset is capped at 2^53.
    const int64_t d = channels * (delay_ - int64_t(std::min<size_t>(offset, size_t(kLongest))));
    bool startsDevice = false;
    {
        StateGuard guard(state_);
        logging_ = true;
        // The start must lie within since_last_segment() values: with 1000 there and d -1800, the
        // trigger is refused. Only a Manual trigger gets a warning for this.
        if (int64_t(buffer_->since_last_segment()) + d < 0) {
            logging_ = false;
            if (triggerType_ == 1)
                throw daq_warning("TRIGGER called before pretrigger data has been acquired. TRIGGER ignored.");
            return;
        }
        // From the caller, a Manual-on-Trigger task starts its device first and only then opens
        // the stretch. If the start fails, no stretch is opened and logging is cleared.
        startsDevice = !fromDevice && manual_on_trigger();
        if (!startsDevice)
            open_stretch(offset, d);
    }
    if (!startsDevice)
        return;
    try {
        start_device(DeviceStep::AtTrigger);
    } catch (...) {
        logging(false);
        throw;
    }
    // The lock is released across start_device and taken again here, so the segment opens at the
    // position reached after the device has started.
    StateGuard guard(state_);
    open_stretch(offset, d);
}

// Called with state_ held. It counts the trigger, stores the first trigger's time as
// InitialTriggerTime, opens the segment at the position plus d, and logs a Trigger event with the
// backdated time and frame.
template <typename T>
void TriggerEngine<T>::open_stretch(size_t offset, int64_t d)
{
    const double time = EventLogger::now() - double(offset) / rate_ / kDaySeconds;
    const uint64_t w = buffer_->position();
    const uint64_t samples = w / ids.size();
    const uint64_t sample = samples > offset ? samples - offset : 0;
    const double executed = Setable::get("TriggersExecuted", true).scalar() + 1;
    Setable::set("TriggersExecuted", Property("TriggersExecuted", executed));
    if (executed == 1)
        Setable::set("InitialTriggerTime", Property("InitialTriggerTime", time));
    buffer_->open_segment(uint64_t(int64_t(w) + d));
    EventLogger::eventmarker("Trigger", time, sample, triggerChannel_, truncate_to_int32(executed));
}

template <typename T>
BlockVerdict TriggerEngine<T>::analyze_samples(size_t frames)
{
    StateGuard guard(state_);
    // A block that arrives after stop, or before a buffer exists, is stored nowhere and analysed
    // no further.
    if (!running_ || !buffer_)
        return BlockVerdict::Continue;
    try {
        const uint64_t channels = ids.size();
        bool closed = false;
        uint64_t excess = 0;
        // An infinite SamplesPerTrigger, or one of 2^53 or more, never closes a stretch by count.
        if (logging_ && !std::isinf(samplesPerTrigger_) && samplesPerTrigger_ < kLongest) {
            const uint64_t acquired = buffer_->segment_acquired(buffer_->segments() - 1);
            // target is counted in values. With 2 channels and 1000 samples it is 2000; with 2300
            // acquired, excess is 150 frames past the stretch end. Those frames are the offset for
            // the Stop event and for the re-armed trigger.
            const uint64_t target = channels * uint64_t(samplesPerTrigger_);
            if (target <= acquired) {
                excess = (acquired - target) / channels;
                // The segment is closed at exactly its start plus target, so the excess frames
                // stay out of it.
                buffer_->close_segment(buffer_->segment_start() + target);
                closed = true;
                const double repeat = Setable::get("TriggerRepeat", true).scalar();
                const double executed = Setable::get("TriggersExecuted", true).scalar();
                // TriggerRepeat counts extra stretches. With 0, the first stretch (executed 1)
                // ends the task; with 2, the third stretch does.
                if (executed > repeat) {
                    eventmarker("Stop", size_t(excess));
                    logging_ = false;
                    running_ = false;
                    return BlockVerdict::Finished;
                }
                logging_ = false;
                // The device's thread acts on this verdict; the caller's next trigger starts the
                // device again.
                if (manual_on_trigger())
                    return BlockVerdict::HaltUntilTrigger;
                // Immediate re-arms at once, with the new stretch backdated by the excess frames.
                if (triggerType_ == 0)
                    accept_trigger(size_t(excess), true);
            }
        }
        // Software tasks scan only while no stretch is open. After a stretch has just closed, only
        // its excess frames are scanned; otherwise the whole new block is.
        if (!logging_ && triggerType_ == 2)
            scan(closed ? size_t(excess) : frames);
    } catch (...) {
        // Nothing reaches the caller from the device's thread; the block is
        // stored and the next one is analysed afresh.
    }
    return BlockVerdict::Continue;
}

template <typename T>
void TriggerEngine<T>::scan(size_t s)
{
    // s + 1 values allow s consecutive pairs to be compared; peekchannel may return fewer, m.
    // window_ keeps its storage between blocks.
    window_.resize(s + 1);
    const size_t m = buffer_->peekchannel(window_.data(), s + 1, size_t(triggerChannel_));
    // Levels are strict. Rising at 0.5 fires from 0.4 to 0.6, and also from 0.5 to 0.6, because
    // 0.5 is not above 0.5. In a range (-0.2, 0.2), 0.2 counts as outside.
    auto above = [this](double v) { return v > high_; };
    auto inside = [this](double v) { return low_ < v && v < high_; };
    for (size_t i = 1; i < m; ++i) {
        const double before = window_[i - 1], now = window_[i];
        bool fires = false;
        switch (condition_) {
        case 1: fires = !above(before) && above(now); break;
        case 2: fires = above(before) && !above(now); break;
        case 3: fires = inside(before) && !inside(now); break;
        default: fires = !inside(before) && inside(now); break;
        }
        if (fires) {
            // m - i is the crossing sample's offset back from the end of the window. Only the
            // first crossing in the window is taken.
            accept_trigger(m - i, true);
            return;
        }
    }
}

template <typename T>
size_t TriggerEngine<T>::getsample(double* out, size_t outSize, void*)
{
    if (!running())
        throw daq_error("This hardware supports GETSAMPLE only when OBJ is running.");
    // A device that delivers nothing (a Manual task waiting for its
    // trigger, a capture that failed) must not hold the caller for ever.
    const ULONGLONG deadline = GetTickCount64() + 1000;
    // The deadline is 1000 ms by GetTickCount64. SwitchToThread yields between polls so the
    // device's thread can deliver.
    for (;;) {
        const size_t n = buffer_ ? buffer_->peekdata(out, outSize) : 0;
        if (n != 0)
            return n;
        if (GetTickCount64() >= deadline)
            throw daq_error("%s", kNoSample);
        SwitchToThread();
    }
}

template <typename T>
void TriggerEngine<T>::flushdata(size_t nseg)
{
    if (buffer_)
        buffer_->flushdata(nseg);
}

template <typename T>
size_t TriggerEngine<T>::getdata(double* out, size_t outSize, size_t n, GetDataInfo* info, void*)
{
    if (!buffer_)
        return 0;
    // The rate and trigger sample are read under the lock, while the buffer copy below runs
    // without it.
    if (info) {
        StateGuard guard(state_);
        info->rate = rate_;
        info->trigger = triggerSample;
    }
    // A null out with n of 0 only asks how much the first unread segment has ready.
    if (!out && n == 0) {
        const size_t i = buffer_->first_unread_segment();
        return size_t(buffer_->segment_available(i));
    }
    return buffer_->getdata(out, outSize, n, info);
}

template <typename T>
size_t TriggerEngine<T>::peekdata(double* out, size_t outSize, void*)
{
    return buffer_ ? buffer_->peekdata(out, outSize) : 0;
}

template <typename T>
uint64_t TriggerEngine<T>::samplesAcquired()
{
    const size_t channels = nchan();
    // Values over all channels divided by the channel count give frames; with no buffer or no
    // channels the count is 0.
    return buffer_ && channels ? buffer_->acquired() / channels : 0;
}

template <typename T>
uint64_t TriggerEngine<T>::samplesAvailable()
{
    const size_t channels = nchan();
    return buffer_ && channels ? buffer_->available() / channels : 0;
}

template <typename T>
uint64_t TriggerEngine<T>::flushmarker()
{
    return buffer_ ? buffer_->flushmarker() : 0;
}

template <typename T>
uint64_t TriggerEngine<T>::frontmarker()
{
    return buffer_ ? buffer_->frontmarker() : 0;
}

template <typename T>
uint64_t TriggerEngine<T>::backmarker()
{
    return buffer_ ? buffer_->backmarker() : 0;
}

template <typename T>
uint64_t TriggerEngine<T>::peekfront(double* out, size_t outSize, void*)
{
    return buffer_ ? buffer_->peekfront(out, outSize) : 0;
}

template <typename T>
size_t TriggerEngine<T>::getback(double* out, size_t outSize, void*)
{
    return buffer_ ? buffer_->getback(out, outSize) : 0;
}

// Both sample types are built and exported here; the header declares them extern, so other modules
// link to these builds.
template class __declspec(dllexport) TriggerEngine<float>;
template class __declspec(dllexport) TriggerEngine<double>;
