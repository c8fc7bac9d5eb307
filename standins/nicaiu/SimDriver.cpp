/*
 * Simulates the data acquisition driver as one process-wide SimDriver. Tasks are kept by id in
 * tasks_, each with its channels, timing and a state: Idle, Committed, Running or Done. All state
 * is guarded by mutex_, and changed_ signals changes. Sample counts are not stored but worked out
 * from elapsed time and rate. Analog output levels are kept as per-channel timelines of SimLevel
 * steps that level() looks up. A dispatcher thread fires every-N and done callbacks in time order
 * without holding the lock; in manual-clock mode it advances visible_ toward target_ and publishes
 * reached_, which advance() waits for.
 */
#include "SimDriver.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// Nanoseconds per second. Every time here is an int64 count of nanoseconds since epoch_.
constexpr int64_t kSecond = 1000000000;

// Per thread, so lastError on each calling thread sees only that thread's last failure.
thread_local std::string t_lastError;

// The first scan index whose time is at or after `index` samples from t0.
int64_t TimeOfSample(int64_t t0, uint64_t index, double rate)
{
    // ceil makes the result the earliest whole nanosecond by which index samples have elapsed:
    // rate 3 and index 1 give t0 + 333333334. Floating-point rounding can still leave
    // SamplesBetween one short at that time, which is why fireNextEvent nudges the time forward.
    return t0 + static_cast<int64_t>(std::ceil(static_cast<double>(index) * kSecond / rate));
}

uint64_t SamplesBetween(int64_t from, int64_t to, double rate)
{
    if (to <= from || !(rate > 0))
        return 0;
    // Counts whole sample periods elapsed, rounded down: rate 1000 over 2.5 ms gives 2. It gives 0
    // when the interval is empty or reversed, or the rate is not positive.
    return static_cast<uint64_t>(std::floor(static_cast<double>(to - from) * rate / kSecond));
}

std::wstring SidecarPath()
{
    HMODULE self = nullptr;
    // Passing this function's own address finds the module that holds this code, not the
    // executable. With the unchanged-refcount flag there is nothing to release afterwards.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&SidecarPath), &self);
    // n is the number of characters copied; a path longer than the buffer is cut off.
    std::vector<wchar_t> buffer(32768);
    DWORD n = GetModuleFileNameW(self, buffer.data(), static_cast<DWORD>(buffer.size()));
    std::wstring path(buffer.data(), n);
    // When there is no backslash, rfind gives npos, and npos + 1 wraps to 0, so the result is just
    // "nicaiu.sim".
    return path.substr(0, path.rfind(L'\\') + 1) + L"nicaiu.sim";
}

} // namespace

SimDriver& SimDriver::Instance()
{
    // Never destroyed: the callback thread is joined when the last task is
    // cleared, and a static destructor at unload could not join it anyway.
    static SimDriver* driver = new SimDriver;
    return *driver;
}

SimDriver::SimDriver()
{
    // epoch_ is taken at construction, so real times start near zero.
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&epoch_);
}

void SimDriver::loadConfig()
{
    // loaded_ makes the sidecar load only once, and callers hold mutex_. manual_ starts from the
    // file's clock key, but setManualClock can change it later.
    if (loaded_)
        return;
    config_ = ReadSidecar(SidecarPath());
    manual_ = config_.manualClock;
    loaded_ = true;
}

// The reference stays valid after the lock is released, because config_ is assigned only once, in
// loadConfig.
const SimConfig& SimDriver::config()
{
    Lock lock(mutex_);
    loadConfig();
    return config_;
}

const SimDevice* SimDriver::device(const char* name)
{
    return name ? config().find(name) : nullptr;
}

int32 SimDriver::deviceError()
{
    return fail(-200220, "Device identifier is invalid.");
}

// Adds "\n\nStatus Code: N" to the text, stores it for this thread and returns the code, so
// callers can write return fail(...).
int32 SimDriver::fail(int32 code, const std::string& text)
{
    std::ostringstream s;
    s << text << "\n\nStatus Code: " << code;
    t_lastError = s.str();
    return code;
}

std::string SimDriver::lastError() const
{
    return t_lastError;
}

// Logs "Function task-name arguments", writing "<invalid>" for an unknown handle. It then pops at
// most one queued fault for that exact function name and returns its code. The fault's text is
// stored as given, without the suffix that fail adds. It returns 0 when no fault is queued.
int32 SimDriver::enter(const char* function, TaskHandle task, const std::string& arguments)
{
    Lock lock(mutex_);
    loadConfig();
    std::string entry = function;
    if (task) {
        auto it = tasks_.find(reinterpret_cast<uintptr_t>(task));
        entry += " " + (it == tasks_.end() ? std::string("<invalid>") : it->second->name);
    }
    if (!arguments.empty())
        entry += " " + arguments;
    log_.push_back(entry);
    auto fault = faults_.find(function);
    if (fault == faults_.end() || fault->second.empty())
        return 0;
    auto [code, text] = fault->second.front();
    fault->second.pop_front();
    t_lastError = text;
    return code;
}

// The caller must hold mutex_. The returned shared_ptr keeps the task alive for the caller even
// after it is erased from tasks_.
std::shared_ptr<SimTask> SimDriver::find(TaskHandle task)
{
    auto it = tasks_.find(reinterpret_cast<uintptr_t>(task));
    return it == tasks_.end() ? nullptr : it->second;
}

int32 SimDriver::invalidTask()
{
    return fail(-200088, "Task specified is invalid or does not exist.");
}

int64_t SimDriver::realNanoseconds() const
{
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<int64_t>(static_cast<double>(c.QuadPart - epoch_.QuadPart) * kSecond / frequency_.QuadPart);
}

int64_t SimDriver::now()
{
    // In manual mode the clock reads visible_, which moves only through the dispatcher, advance
    // and setManualClock.
    return manual_ ? visible_ : realNanoseconds();
}

// Tasks --------------------------------------------------------------------

int32 SimDriver::createTask(const char* name, TaskHandle* out)
{
    // A null out is rejected before locking. Null and empty names are allowed and may repeat;
    // non-empty names must be unique.
    if (!out)
        return fail(-200604, "A required argument is null.");
    Lock lock(mutex_);
    std::string text = name ? name : "";
    for (const auto& entry : tasks_) {
        if (!text.empty() && entry.second->name == text)
            return fail(-200089, "Task name specified conflicts with an existing task name.");
    }
    auto task = std::make_shared<SimTask>();
    // Ids come from nextId_, which is only ever incremented here, so an id is never reused within
    // the process.
    task->id = nextId_++;
    task->name = text;
    tasks_[task->id] = task;
    *out = task->handle();
    return 0;
}

int32 SimDriver::clearTask(TaskHandle handle)
{
    Lock lock(mutex_);
    auto task = find(handle);
    // Even an unknown handle gives the idle dispatcher a chance to be joined.
    if (!task) {
        stopDispatcherIfIdle(lock);
        return invalidTask();
    }
    // The order matters. Stopping first freezes the generated count and holds the output levels.
    // Marking the task cleared and erasing it keeps the dispatcher from choosing it again. Waiting
    // lets a callback that is running return, while the local shared_ptr keeps the task alive.
    // Only then can the dispatcher be joined if no task is left.
    stopLocked(*task);
    task->cleared = true;
    tasks_.erase(task->id);
    waitForCallback(lock, *task);
    stopDispatcherIfIdle(lock);
    return 0;
}

void SimDriver::waitForCallback(Lock& lock, SimTask& t)
{
    // Waiting on the dispatcher thread itself would never end, because inCallback drops only after
    // the callback returns on that thread. The wait releases mutex_ while it sleeps.
    if (std::this_thread::get_id() == dispatcherId_)
        return; // a callback stopping or clearing its own task
    changed_.wait(lock, [&] { return t.inCallback == 0; });
}

void SimDriver::startLocked(SimTask& t)
{
    // A start resets the read position, puts the first every-N event at everyN samples, and
    // re-arms the done callback.
    t.state = SimTask::State::Running;
    t.t0 = now();
    t.readPos = 0;
    t.nextEvent = t.everyN;
    t.doneFired = false;
    t.generatedAtStop = 0;
    // Only timed output tasks get a generation; untimed analog writes push constant levels
    // directly.
    if (!t.timed || t.ao.empty())
        return;
    // The generation copies the written buffer. Each output channel gets a step at t0 pointing at
    // it, with its column position. A total of 0 means continuous, with the buffer repeated.
    auto generation = std::make_shared<SimGeneration>();
    generation->t0 = t.t0;
    generation->rate = t.rate;
    generation->data = t.output;
    generation->nchan = t.ao.size();
    // Length is in scans: 2 channels and 200 values give 100.
    generation->length = t.output.size() / t.ao.size();
    generation->total = t.sampleMode == DAQmx_Val_FiniteSamps ? t.sampsPerChan : 0;
    for (size_t i = 0; i < t.ao.size(); ++i)
        levels_[t.ao[i].physical].push_back(SimLevel{t.t0, 0.0, i, generation});
}

void SimDriver::stopLocked(SimTask& t)
{
    // Stopping a Running or Done task freezes the generated count. A timed task then gets a
    // constant step at each output's present level, so level() holds that value instead of
    // following the generation. The level is computed before the new step is pushed.
    if (t.state == SimTask::State::Running || t.state == SimTask::State::Done) {
        int64_t at = now();
        t.generatedAtStop = generated(t, at);
        if (t.timed) {
            // The outputs keep the level they had when generation stopped.
            for (const SimChannel& c : t.ao)
                levels_[c.physical].push_back(SimLevel{at, level(c.physical, at), 0, nullptr});
        }
    }
    // Committed tasks also return to Idle.
    t.state = SimTask::State::Idle;
}

int32 SimDriver::startTask(TaskHandle handle)
{
    Lock lock(mutex_);
    auto task = find(handle);
    if (!task)
        return invalidTask();
    SimTask& t = *task;
    // A Done task also counts as running here and must be stopped before it can start again.
    if (t.state == SimTask::State::Running || t.state == SimTask::State::Done)
        return fail(-200479, "Specified operation cannot be performed while the task is running.");
    // A timed output task needs whole scans written. When a buffer size is set, the buffer must
    // also be exactly full: a buffer of 100 with 2 channels needs exactly 200 values.
    if (t.timed && !t.ao.empty()) {
        if (t.output.empty() || t.output.size() % t.ao.size() != 0 ||
            (t.outputBuffer && t.output.size() != size_t(t.outputBuffer) * t.ao.size()))
            return fail(-200462, "Generation cannot be started because the output buffer is empty or not full.");
    }
    startLocked(t);
    // Wakes the dispatcher so it reconsiders which events are due.
    changed_.notify_all();
    return 0;
}

int32 SimDriver::stopTask(TaskHandle handle)
{
    Lock lock(mutex_);
    auto task = find(handle);
    if (!task)
        return invalidTask();
    stopLocked(*task);
    // Waits for a callback of this task that is running, unless the call comes from that callback.
    waitForCallback(lock, *task);
    return 0;
}

int32 SimDriver::taskControl(TaskHandle handle, int32 action)
{
    // Stop, Abort and Unreserve all stop the task, and Commit moves an Idle task to Committed. Any
    // other action only checks the handle.
    switch (action) {
    case DAQmx_Val_Task_Start:
        return startTask(handle);
    case DAQmx_Val_Task_Stop:
    case DAQmx_Val_Task_Abort:
    case DAQmx_Val_Task_Unreserve:
        return stopTask(handle);
    default:
        break;
    }
    Lock lock(mutex_);
    auto task = find(handle);
    if (!task)
        return invalidTask();
    if (action == DAQmx_Val_Task_Commit && task->state == SimTask::State::Idle)
        task->state = SimTask::State::Committed;
    return 0;
}

// Channels -----------------------------------------------------------------

int32 SimDriver::createAIVoltageChan(TaskHandle handle, const char* physical, int32 termCfg, double min, double max,
                                     int32 units)
{
    Lock lock(mutex_);
    auto task = find(handle);
    if (!task)
        return invalidTask();
    std::string name = physical ? physical : "";
    // A missing device and a missing channel on a known device fail with the same error.
    const SimDevice* d = config_.deviceOf(name);
    int index = d ? d->aiIndex(name) : -1;
    if (index < 0)
        return fail(-200170, "Physical channel specified does not exist on this device.\nPhysical Channel Name: " + name);
    // Maps the terminal configuration to a bit of the sidecar's ai_termcfg mask: RSE 1, NRSE 2,
    // Diff 4. Default skips the check, and any other value maps to 0 and so fails.
    int32 bit = termCfg == DAQmx_Val_RSE ? 1 : termCfg == DAQmx_Val_NRSE ? 2 : termCfg == DAQmx_Val_Diff ? 4 : 0;
    if (termCfg != DAQmx_Val_Cfg_Default && !(d->aiTermCfgs & bit))
        return fail(-200077, "Requested value is not a supported value for this property.\nProperty: AI.TermCfg");
    // min and max are checked against the bounds of the whole range list, as WithinRanges does.
    if (units != DAQmx_Val_Volts || !SimDevice::WithinRanges(d->aiRanges, min, max))
        return fail(-200077, "Requested value is not a supported value for this property.\nProperty: AI.Max/AI.Min");
    // A task keeps only one device, that of the channel added last.
    task->device = d;
    task->ai.push_back(SimChannel{name, index, min, max, false});
    return 0;
}

int32 SimDriver::createAOVoltageChan(TaskHandle handle, const char* physical, double min, double max, int32 units)
{
    Lock lock(mutex_);
    auto task = find(handle);
    if (!task)
        return invalidTask();
    std::string name = physical ? physical : "";
    const SimDevice* d = config_.deviceOf(name);
    int index = d ? d->aoIndex(name) : -1;
    if (index < 0)
        return fail(-200170, "Physical channel specified does not exist on this device.\nPhysical Channel Name: " + name);
    if (units != DAQmx_Val_Volts || !SimDevice::WithinRanges(d->aoRanges, min, max))
        return fail(-200077, "Requested value is not a supported value for this property.\nProperty: AO.Max/AO.Min");
    task->device = d;
    task->ao.push_back(SimChannel{name, index, min, max, true});
    return 0;
}

int32 SimDriver::createLineChan(TaskHandle handle, const char* line, bool output)
{
    Lock lock(mutex_);
    auto task = find(handle);
    if (!task)
        return invalidTask();
    std::string name = line ? line : "";
    const SimDevice* d = config_.deviceOf(name);
    if (!d || !(output ? d->hasDOLine(name) : d->hasDILine(name)))
        return fail(-200170, "Physical channel specified does not exist on this device.\nPhysical Channel Name: " + name);
    task->device = d;
    // Digital lines get index 0 and limits 0 to 1.
    task->lines.push_back(SimChannel{name, 0, 0, 1, output});
    return 0;
}

int32 SimDriver::channelProperty(TaskHandle handle, const char* channel, bool output, bool resolution, double* data)
{
    Lock lock(mutex_);
    auto task = find(handle);
    if (!task)
        return invalidTask();
    const std::vector<SimChannel>& list = output ? task->ao : task->ai;
    // The channel is matched by full physical name in the AI or AO list, chosen by output. A null
    // name never matches.
    auto it = std::find_if(list.begin(), list.end(), [&](const SimChannel& c) { return channel && c.physical == channel; });
    if (it == list.end() || !data)
        return fail(-200486, "Specified channel is not in the task.");
    // task->device is set, because a matching channel exists. Resolution comes from the device; a
    // gain is the first one listed, or 1.0 when none is listed.
    if (resolution) {
        *data = output ? task->device->aoResolution : task->device->aiResolution;
    } else {
        const std::vector<double>& gains = output ? task->device->aoGains : task->device->aiGains;
        *data = gains.empty() ? 1.0 : gains.front();
    }
    return 0;
}

// Timing and events --------------------------------------------------------

int32 SimDriver::cfgSampClkTiming(TaskHandle handle, double rate, int32 sampleMode, uint64_t sampsPerChan)
{
    Lock lock(mutex_);
    auto task = find(handle);
    if (!task)
        return invalidTask();
    // Limits come from the task's device, AO limits when the task has output channels. A task
    // without channels has no device and fails, as does a device whose maximum is 0. With
    // ai_rate=0.1,250000, 1000 is accepted and 300000 is rejected.
    const SimDevice* d = task->device;
    bool output = !task->ao.empty();
    double lo = d ? (output ? d->aoMinRate : d->aiMinRate) : 0;
    double hi = d ? (output ? d->aoMaxRate : d->aiMaxRate) : 0;
    if (!d || hi <= 0)
        return fail(-200077, "Requested value is not a supported value for this property.\nProperty: SampTimingType");
    if (!(rate >= lo && rate <= hi))
        return fail(-200077, "Requested value is not a supported value for this property.\nProperty: SampClk.Rate");
    // The timing takes effect at the next start.
    task->timed = true;
    task->rate = rate;
    task->sampleMode = sampleMode;
    task->sampsPerChan = sampsPerChan;
    return 0;
}

int32 SimDriver::setTiming(TaskHandle handle, int32 timingType, double rate, bool setRate)
{
    Lock lock(mutex_);
    auto task = find(handle);
    if (!task)
        return invalidTask();
    // A rate set alone is checked only for being positive and at most the device maximum. Timing
    // types other than sample clock and on-demand leave timed unchanged.
    if (setRate) {
        const SimDevice* d = task->device;
        double hi = d ? (task->ao.empty() ? d->aiMaxRate : d->aoMaxRate) : 0;
        if (!(rate > 0 && rate <= hi))
            return fail(-200077, "Requested value is not a supported value for this property.\nProperty: SampClk.Rate");
        task->rate = rate;
    } else if (timingType == DAQmx_Val_SampClk) {
        task->timed = true;
    } else if (timingType == DAQmx_Val_OnDemand) {
        task->timed = false;
    }
    return 0;
}

int32 SimDriver::setSampleQuantity(TaskHandle handle, int32 mode, uint64_t samples, bool setMode)
{
    Lock lock(mutex_);
    auto task = find(handle);
    if (!task)
        return invalidTask();
    if (setMode) {
        if (mode != DAQmx_Val_FiniteSamps && mode != DAQmx_Val_ContSamps)
            return fail(-200077, "Requested value is not a supported value for this property.\nProperty: SampQuant.SampMode");
        task->sampleMode = mode;
    } else {
        if (samples == 0)
            return fail(-200077, "Requested value is not a supported value for this property.\nProperty: SampQuant.SampPerChan");
        task->sampsPerChan = samples;
    }
    return 0;
}

int32 SimDriver::cfgInputBuffer(TaskHandle handle, uint32_t samples)
{
    Lock lock(mutex_);
    auto task = find(handle);
    if (!task)
        return invalidTask();
    // 0 means unset; readAnalog then keeps max(rate, 2) samples.
    task->inputBuffer = samples;
    return 0;
}

int32 SimDriver::cfgOutputBuffer(TaskHandle handle, uint32_t samples)
{
    Lock lock(mutex_);
    auto task = find(handle);
    if (!task)
        return invalidTask();
    if (task->state == SimTask::State::Running)
        return fail(-200479, "Specified operation cannot be performed while the task is running.");
    task->outputBuffer = samples;
    // Setting the size discards any written data, so writes must come after it.
    task->output.clear();
    return 0;
}

int32 SimDriver::registerEveryN(TaskHandle handle, uint32_t n, DAQmxEveryNSamplesEventCallbackPtr callback, void* data)
{
    Lock lock(mutex_);
    auto task = find(handle);
    if (!task)
        return invalidTask();
    // n = 0 is allowed with a null callback, which unregisters. The dispatcher is started either
    // way.
    if (callback && n == 0)
        return fail(-200077, "Requested value is not a supported value for this property.\nProperty: EveryNSamples");
    task->everyN = n;
    task->everyNCallback = callback;
    task->everyNData = data;
    ensureDispatcher();
    return 0;
}

int32 SimDriver::registerDone(TaskHandle handle, DAQmxDoneEventCallbackPtr callback, void* data)
{
    Lock lock(mutex_);
    auto task = find(handle);
    if (!task)
        return invalidTask();
    if (task->state == SimTask::State::Running)
        return fail(-200479, "Specified operation cannot be performed while the task is running.");
    task->doneCallback = callback;
    task->doneData = data;
    ensureDispatcher();
    return 0;
}

uint64_t SimDriver::acquired(const SimTask& t, int64_t at) const
{
    // Only Running timed tasks count acquired samples; Done and stopped tasks give 0.
    if (t.state != SimTask::State::Running || !t.timed)
        return 0;
    return SamplesBetween(t.t0, at, t.rate);
}

uint64_t SimDriver::generated(const SimTask& t, int64_t at) const
{
    // After a stop the frozen count is returned. Finite mode is capped at sampsPerChan.
    if (t.state != SimTask::State::Running && t.state != SimTask::State::Done)
        return t.generatedAtStop;
    if (!t.timed)
        return 0;
    uint64_t n = SamplesBetween(t.t0, at, t.rate);
    return t.sampleMode == DAQmx_Val_FiniteSamps ? std::min(n, t.sampsPerChan) : n;
}

int32 SimDriver::totalGenerated(TaskHandle handle, uint64_t* data)
{
    Lock lock(mutex_);
    auto task = find(handle);
    // A null data pointer is also reported as an invalid task.
    if (!task || !data)
        return invalidTask();
    *data = generated(*task, now());
    return 0;
}

// Values -------------------------------------------------------------------

double SimDriver::level(const std::string& output, int64_t at) const
{
    // Searches the steps newest first, and the first step at or before at wins. A constant step
    // returns its value. A generation step indexes the buffer by elapsed samples, wrapping by
    // length when continuous and held at the last sample when finite: total 100, length 100 and
    // index 150 give sample 99. With no step, or none at or before at, the result is 0.0.
    auto it = levels_.find(output);
    if (it == levels_.end())
        return 0.0;
    for (auto step = it->second.rbegin(); step != it->second.rend(); ++step) {
        if (step->t > at)
            continue;
        if (!step->generation)
            return step->value;
        const SimGeneration& g = *step->generation;
        uint64_t index = SamplesBetween(g.t0, at, g.rate);
        if (g.total && index >= g.total)
            index = g.total - 1;
        if (g.length == 0)
            return 0.0;
        // The buffer is interleaved by scan, so a sample is at index * nchan + pos.
        return g.data[(index % g.length) * g.nchan + step->pos];
    }
    return 0.0;
}

// ai0 a square wave of 200 samples (-1 V first, rising at 100 + 200k), ai1 a
// ramp over 1000 samples from -5 V, every other channel 0.1 V per channel
// number; an input looped back from an output reads that output's level at
// the sample's time.
double SimDriver::inputValue(const SimTask& t, size_t channel, uint64_t index, int64_t at)
{
    const SimChannel& c = t.ai[channel];
    // The device exists, because the channel was created against it.
    const SimDevice& d = *config_.deviceOf(c.physical);
    double v;
    int source = d.loopSource(c.physical);
    // A looped input overrides the patterns. At index 250, ai1 gives 2.5 - 5 = -2.5, and ai5
    // always gives 0.5. The clamp means ai1 with limits -1 to 1 reads -1 at index 0.
    if (source >= 0)
        v = level(d.ao[source], at);
    else if (c.index == 0)
        v = index % 200 < 100 ? -1.0 : 1.0;
    else if (c.index == 1)
        v = static_cast<double>(index % 1000) / 100.0 - 5.0;
    else
        v = 0.1 * c.index;
    return std::min(std::max(v, c.min), c.max);
}

int32 SimDriver::readAnalog(TaskHandle handle, int32 samples, double timeout, bool32 fillMode, double* array,
                            uint32_t size, int32* read)
{
    Lock lock(mutex_);
    // Zeroed first, so every failure reports 0 samples read.
    if (read)
        *read = 0;
    auto task = find(handle);
    if (!task)
        return invalidTask();
    SimTask& t = *task;
    size_t nchan = t.ai.size();
    if (nchan == 0)
        return fail(-200478, "Specified operation cannot be performed when there are no channels in the task.");
    // A positive count needs room for samples * nchan values. A negative count means all available
    // samples.
    if (samples > 0 && (!array || size < uint64_t(samples) * nchan))
        return fail(-200229, "Buffer is too small to fit read data.");
    if (t.state == SimTask::State::Idle && !t.timed)
        startLocked(t); // an on-demand read starts its task
    // A timed task must have been started; a Done task passes this check.
    if (t.state == SimTask::State::Committed || t.state == SimTask::State::Idle)
        return fail(-200983, "Read cannot be performed because the task is not running.");
    int64_t at = now();
    uint64_t count = 0;
    uint64_t first = t.readPos;
    // An on-demand read gives one scan per call with its own counter, so the ai0 square wave
    // advances per read. Its time is the present moment.
    if (!t.timed) {
        count = 1;
        first = t.onDemandIndex++;
    } else {
        // Unread samples are checked against the buffer: the set input buffer, or else one second
        // of samples with a minimum of 2. At rate 1000 with no buffer set, 1500 unread samples
        // fail as overwritten.
        uint64_t available = acquired(t, at) - t.readPos;
        uint64_t held = t.inputBuffer ? t.inputBuffer : static_cast<uint64_t>(std::max(t.rate, 2.0));
        if (available > held)
            return fail(-200279,
                        "Attempted to read samples that are no longer available. The requested sample was "
                        "previously available, but has since been overwritten.");
        // All available samples, limited to whole scans that fit in size; a null array gives 0.
        if (samples < 0) {
            count = std::min<uint64_t>(available, array ? size / nchan : 0);
        } else if (available >= uint64_t(samples)) {
            count = samples;
        } else {
            // Too few samples fail at once; the call does not wait.
            return fail(-200284, "Some or all of the samples requested have not yet been acquired.");
        }
    }
    for (uint64_t s = 0; s < count; ++s) {
        // Each timed sample is evaluated at its own time, so a looped output is sampled when that
        // sample was taken.
        int64_t when = t.timed ? TimeOfSample(t.t0, first + s, t.rate) : at;
        for (size_t c = 0; c < nchan; ++c) {
            double v = inputValue(t, c, first + s, when);
            // Grouped by scan, values are interleaved. Otherwise they are channel-major with
            // stride count: with 2 channels and 3 samples, channel 1 sample 2 goes to index 5.
            if (fillMode == DAQmx_Val_GroupByScanNumber)
                array[s * nchan + c] = v;
            else
                array[c * count + s] = v;
        }
    }
    // On-demand reads do not move readPos.
    if (t.timed)
        t.readPos += count;
    if (read)
        *read = static_cast<int32>(count);
    return 0;
}

int32 SimDriver::writeAnalog(TaskHandle handle, int32 samples, bool32 autoStart, bool32 layout, const double* data,
                             int32* written)
{
    Lock lock(mutex_);
    if (written)
        *written = 0;
    auto task = find(handle);
    if (!task)
        return invalidTask();
    SimTask& t = *task;
    size_t nchan = t.ao.size();
    if (nchan == 0)
        return fail(-200478, "Specified operation cannot be performed when there are no channels in the task.");
    if (samples <= 0 || !data)
        return fail(-200524, "Write cannot be performed, because the number of channels in the data does not match the number of channels in the task.");
    auto value = [&](int32 s, size_t c) {
        // Non-interleaved data uses samples as the stride between channels.
        return layout == DAQmx_Val_GroupByScanNumber ? data[size_t(s) * nchan + c] : data[c * samples + s];
    };
    // Untimed writes keep only the last scan, as a constant step at now per channel. autoStart
    // starts the task only from Idle.
    if (!t.timed) {
        int64_t at = now();
        for (size_t c = 0; c < nchan; ++c)
            levels_[t.ao[c].physical].push_back(SimLevel{at, value(samples - 1, c), 0, nullptr});
        if (autoStart && t.state == SimTask::State::Idle)
            startLocked(t);
    } else {
        // Timed writes append scans to the buffer while the task is not running. With outputBuffer
        // 100, 2 channels and 120 values held, writing 50 more scans gives 220 > 200 and fails.
        if (t.state == SimTask::State::Running)
            return fail(-200479, "Specified operation cannot be performed while the task is running.");
        if (t.outputBuffer && t.output.size() + size_t(samples) * nchan > size_t(t.outputBuffer) * nchan)
            return fail(-200293, "The generation has stopped because more samples were written than the buffer holds.");
        for (int32 s = 0; s < samples; ++s) {
            for (size_t c = 0; c < nchan; ++c)
                t.output.push_back(value(s, c));
        }
        // autoStart calls startLocked directly, so generation starts from whatever the buffer
        // holds.
        if (autoStart) {
            startLocked(t);
            changed_.notify_all();
        }
    }
    if (written)
        *written = samples;
    return 0;
}

int SimDriver::lineState(const SimDevice& d, const std::string& line)
{
    std::string source = line;
    // With loop_dio=port0>port1, Dev1/port1/line3 reads the written state of Dev1/port0/line3, or
    // 0 if that line was never written. Other lines prefer a written output, then an input set by
    // the test, then 0.
    if (!d.loopToPort.empty()) {
        std::string to = d.name + "/" + d.loopToPort + "/line";
        if (line.compare(0, to.size(), to) == 0) {
            source = d.name + "/" + d.loopFromPort + "/line" + line.substr(to.size());
            auto out = outputs_.find(source);
            return out == outputs_.end() ? 0 : out->second;
        }
    }
    auto out = outputs_.find(line);
    if (out != outputs_.end())
        return out->second;
    auto in = inputs_.find(line);
    return in == inputs_.end() ? 0 : in->second;
}

int32 SimDriver::readLines(TaskHandle handle, int32 samples, uInt8* array, uint32_t size, int32* read,
                           int32* bytesPerSample)
{
    Lock lock(mutex_);
    if (read)
        *read = 0;
    auto task = find(handle);
    if (!task)
        return invalidTask();
    SimTask& t = *task;
    if (t.lines.empty())
        return fail(-200478, "Specified operation cannot be performed when there are no channels in the task.");
    // A negative count reads one scan. Every scan repeats the present states, one byte per line,
    // and bytesPerSample is the number of lines.
    uint64_t count = samples < 0 ? 1 : uint64_t(samples);
    if (!array || size < count * t.lines.size())
        return fail(-200229, "Buffer is too small to fit read data.");
    for (uint64_t s = 0; s < count; ++s) {
        for (size_t i = 0; i < t.lines.size(); ++i)
            array[s * t.lines.size() + i] =
                static_cast<uInt8>(lineState(*config_.deviceOf(t.lines[i].physical), t.lines[i].physical));
    }
    if (read)
        *read = static_cast<int32>(count);
    if (bytesPerSample)
        *bytesPerSample = static_cast<int32>(t.lines.size());
    return 0;
}

int32 SimDriver::writeLines(TaskHandle handle, int32 samples, bool32 autoStart, const uInt8* data, int32* written)
{
    Lock lock(mutex_);
    if (written)
        *written = 0;
    auto task = find(handle);
    if (!task)
        return invalidTask();
    SimTask& t = *task;
    if (samples <= 0 || !data)
        return fail(-200524, "Write cannot be performed, because the number of channels in the data does not match the number of channels in the task.");
    // Only output lines take data, so data holds one byte per output line for each scan; input
    // lines in the same task are skipped.
    size_t outputsInTask = std::count_if(t.lines.begin(), t.lines.end(), [](const SimChannel& c) { return c.output; });
    if (outputsInTask == 0)
        return fail(-200477, "Write cannot be performed because this task has no output channels.");
    // The last scan's bytes, one per output line in channel order.
    const uInt8* scan = data + size_t(samples - 1) * outputsInTask;
    size_t k = 0;
    for (const SimChannel& c : t.lines) {
        // Any nonzero byte is stored as 1.
        if (c.output)
            outputs_[c.physical] = scan[k++] ? 1 : 0;
    }
    if (written)
        *written = samples;
    return 0;
}

// Callback thread ----------------------------------------------------------

void SimDriver::ensureDispatcher()
{
    // There is one dispatcher, running while joinable. quit_ is reset so a thread started after an
    // earlier join keeps running.
    if (dispatcher_.joinable())
        return;
    quit_ = false;
    dispatcher_ = std::thread([this] { dispatch(); });
    // Callers hold mutex_, and dispatch locks it before its first step, so dispatcherId_ is set
    // before any callback can run.
    dispatcherId_ = dispatcher_.get_id();
}

void SimDriver::stopDispatcherIfIdle(Lock& lock)
{
    // Joins only when no task is left, and never from the dispatcher itself, which cannot join its
    // own thread.
    if (!tasks_.empty() || !dispatcher_.joinable() || std::this_thread::get_id() == dispatcherId_)
        return;
    quit_ = true;
    changed_.notify_all();
    // The lock is released so the dispatcher can take it, see quit_ and leave its loop.
    std::thread thread = std::move(dispatcher_);
    lock.unlock();
    thread.join();
    lock.lock();
    dispatcherId_ = std::thread::id();
    // After the join, a pending manual target counts as reached and visible, so advance and now()
    // agree.
    reached_ = target_;
    visible_ = std::max(visible_, target_);
}

// Finds the earliest callback due at or before target, moves the manual
// clock to it and calls it without the lock. False when none is due.
bool SimDriver::fireNextEvent(Lock& lock, int64_t target)
{
    std::shared_ptr<SimTask> next;
    int64_t when = 0;
    bool everyN = false;
    // Scans every Running timed task for the earliest due event, replacing the choice only when
    // another is strictly earlier. Within one task, an every-N event at the same time as the done
    // event fires first.
    for (auto& entry : tasks_) {
        SimTask& t = *entry.second;
        if (t.state != SimTask::State::Running || !t.timed)
            continue;
        if (t.everyNCallback && t.everyN) {
            // Starts from the rounded-up time and steps forward one nanosecond until
            // SamplesBetween counts nextEvent samples, so the event never fires before its samples
            // exist.
            int64_t due = TimeOfSample(t.t0, t.nextEvent, t.rate);
            while (SamplesBetween(t.t0, due, t.rate) < t.nextEvent)
                ++due;
            if (due <= target && (!next || due < when)) {
                next = entry.second;
                when = due;
                everyN = true;
            }
        }
        // The done event applies only to finite output tasks and fires once, at sampsPerChan
        // samples.
        if (t.doneCallback && !t.doneFired && !t.ao.empty() && t.sampleMode == DAQmx_Val_FiniteSamps) {
            int64_t due = TimeOfSample(t.t0, t.sampsPerChan, t.rate);
            while (SamplesBetween(t.t0, due, t.rate) < t.sampsPerChan)
                ++due;
            if (due <= target && (!next || due < when)) {
                next = entry.second;
                when = due;
                everyN = false;
            }
        }
    }
    if (!next)
        return false;
    // The manual clock moves to the event time, so now() inside the callback reads that moment;
    // the real clock is unaffected.
    if (manual_)
        visible_ = std::max(visible_, when);
    SimTask& t = *next;
    TaskHandle handle = t.handle();
    // inCallback lets stop and clear wait for the callback to return. next holds the task alive
    // even if it is cleared during the callback.
    ++t.inCallback;
    const int64_t began = realNanoseconds();
    if (everyN) {
        uint32_t n = t.everyN;
        auto callback = t.everyNCallback;
        void* data = t.everyNData;
        // Advanced before the lock is released, so the same event cannot fire twice. With everyN
        // 100, events come at 100, 200, 300 samples.
        t.nextEvent += n;
        lock.unlock();
        callback(handle, DAQmx_Val_Acquired_Into_Buffer, n, data);
    } else {
        // The task is marked Done with its full count before the callback runs, so the callback
        // sees the finished state.
        t.doneFired = true;
        t.generatedAtStop = t.sampsPerChan;
        t.state = SimTask::State::Done;
        auto callback = t.doneCallback;
        void* data = t.doneData;
        lock.unlock();
        callback(handle, 0, data);
    }
    lock.lock();
    // Durations use the real clock even in manual mode, and only the newest 100000 are kept.
    callbackSeconds_.push_back(double(realNanoseconds() - began) / kSecond);
    if (callbackSeconds_.size() > 100000)
        callbackSeconds_.pop_front();
    --t.inCallback;
    changed_.notify_all();
    return true;
}

void SimDriver::dispatch()
{
    Lock lock(mutex_);
    while (!quit_) {
        // Manual mode fires each event due by target_ in turn, re-scanning after each because
        // callbacks can change tasks. When none is left it publishes reached_ and sleeps until the
        // target grows, manual mode ends or quit_ is set. Real mode polls every millisecond.
        int64_t target = manual_ ? target_ : realNanoseconds();
        if (fireNextEvent(lock, target))
            continue;
        if (manual_) {
            visible_ = std::max(visible_, target);
            reached_ = target;
            changed_.notify_all();
            changed_.wait(lock, [&] { return quit_ || !manual_ || target_ > reached_; });
        } else {
            changed_.wait_for(lock, std::chrono::milliseconds(1));
        }
    }
}

// Test hooks ---------------------------------------------------------------

void SimDriver::advance(uint64_t microseconds)
{
    Lock lock(mutex_);
    loadConfig();
    if (!manual_)
        return;
    // The target grows in nanoseconds. Without a dispatcher, or when called from a callback on the
    // dispatcher, time jumps straight to the target, since that thread cannot fire events while it
    // is inside one.
    target_ += static_cast<int64_t>(microseconds) * 1000;
    if (!dispatcher_.joinable() || std::this_thread::get_id() == dispatcherId_) {
        visible_ = target_;
        reached_ = target_;
        return;
    }
    changed_.notify_all();
    // Also returns if the dispatcher is joined meanwhile.
    changed_.wait(lock, [&] { return reached_ >= target_ || !dispatcher_.joinable(); });
}

uint64_t SimDriver::nowMicroseconds()
{
    Lock lock(mutex_);
    loadConfig();
    // Nanoseconds are truncated to whole microseconds.
    return static_cast<uint64_t>(now() / 1000);
}

void SimDriver::setManualClock(bool on)
{
    Lock lock(mutex_);
    loadConfig();
    if (on == manual_)
        return;
    // at is read on the old clock before the switch. Switching off makes now() follow the real
    // clock from then on.
    int64_t at = now();
    manual_ = on;
    // The simulated time stays continuous across the switch.
    if (on) {
        visible_ = target_ = reached_ = at;
    }
    changed_.notify_all();
}

void SimDriver::injectFault(const char* function, int32 code, const char* text)
{
    Lock lock(mutex_);
    // A null name uses the empty key. Faults are queued first in, first out per exact function
    // name, and code 0 empties that queue.
    auto& queue = faults_[function ? function : ""];
    if (code == 0)
        queue.clear();
    else
        queue.emplace_back(code, text ? text : "");
}

void SimDriver::setInput(const char* line, int value)
{
    Lock lock(mutex_);
    // Any nonzero value is stored as 1. For the same line name, a written output takes precedence
    // in lineState.
    inputs_[line ? line : ""] = value ? 1 : 0;
}

int SimDriver::output(const char* line)
{
    Lock lock(mutex_);
    auto it = outputs_.find(line ? line : "");
    // -1 for a line never written.
    return it == outputs_.end() ? -1 : it->second;
}

double SimDriver::outputLevel(const char* channel)
{
    Lock lock(mutex_);
    // Gives 0.0 for an unknown channel.
    return level(channel ? channel : "", now());
}

std::string SimDriver::log()
{
    Lock lock(mutex_);
    std::string text;
    for (const std::string& entry : log_)
        text += entry + "\n";
    return text;
}

uint32_t SimDriver::logCount(const char* function)
{
    Lock lock(mutex_);
    std::string prefix = std::string(function ? function : "");
    // Counts entries whose first word is exactly function: "Start" matches "Start" and "Start t1"
    // but not "StartTask".
    return static_cast<uint32_t>(std::count_if(log_.begin(), log_.end(), [&](const std::string& e) {
        return e.compare(0, prefix.size(), prefix) == 0 && (e.size() == prefix.size() || e[prefix.size()] == ' ');
    }));
}

void SimDriver::clearLog()
{
    Lock lock(mutex_);
    log_.clear();
    // Also empties the callback durations.
    callbackSeconds_.clear();
}

uint32_t SimDriver::callbackSeconds(double* out, uint32_t size)
{
    Lock lock(mutex_);
    // Copies at most size values and returns the total, so a caller can pass a null buffer first
    // to learn the size.
    for (uint32_t i = 0; out && i < size && i < callbackSeconds_.size(); ++i)
        out[i] = callbackSeconds_[i];
    return static_cast<uint32_t>(callbackSeconds_.size());
}

uint32_t SimDriver::taskCount()
{
    Lock lock(mutex_);
    // Counts every task not yet cleared.
    return static_cast<uint32_t>(tasks_.size());
}
