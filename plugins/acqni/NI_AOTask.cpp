#include "NI_AOTask.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "daq_error.h"

namespace {

using Guard = std::lock_guard<CriticalSection>;

const char kNoTiming[] = "This device does not support hardware-timed output.  Use PUTSAMPLE instead.";
const char kRepeatNotCount[] = "RepeatOutput: Property value must be 0 or more, or Inf.";
const char kPutsampleRunning[] = "PUTSAMPLE can not be used while Running is set to 'On'.";
const char kOneValuePerChannel[] = "PUTSAMPLE needs one value per channel: %d values for %d channels.";
const char kChannelOutOfRange[] = "Invalid channel ID: %d. The device has channels 0 to %d.";

// Samples per channel as the driver takes them: a count past its range
// asks for the most it can count rather than wrapping round.
uint64_t SampleCount(double count)
{
    return count < 18446744073709551616.0 ? static_cast<uint64_t>(count) : std::numeric_limits<uint64_t>::max();
}

} // namespace

NI_AOTask::NI_AOTask(NIBoard& record, uint64_t taskNumber) : WaveformQueue<double>(taskNumber), board(record)
{
    create_properties(board.AOMinRate <= 1000 && 1000 <= board.AOMaxRate ? 1000 : board.AOMaxRate);
}

NI_AOTask::~NI_AOTask()
{
    // Clearing the driver task waits for a done callback that still runs
    // (it only tries the lock), and none comes after.
    Guard guard(lock);
    clearTask();
}

CStringEx NI_AOTask::driverTaskName() const
{
    CStringEx name;
    name.Format("nidaqmx%s-AOTask%d", board.ID.c_str(), static_cast<int>(taskNumber));
    return name;
}

int NI_AOTask::device_channels()
{
    return static_cast<int>(board.AOChannels.size());
}

void NI_AOTask::rate_changed()
{
    configured = 0;
}

// Caller's operations -------------------------------------------------------

void NI_AOTask::settle()
{
    if (doneWaiting.exchange(false))
        finishGeneration();
}

void NI_AOTask::settleAndRaise()
{
    settle();
    if (deferred) {
        std::exception_ptr failure = deferred;
        deferred = nullptr;
        std::rethrow_exception(failure);
    }
}

bool NI_AOTask::running() const
{
    Guard guard(lock);
    const_cast<NI_AOTask*>(this)->settle();
    return WaveformQueue<double>::running();
}

bool NI_AOTask::logging() const
{
    Guard guard(lock);
    const_cast<NI_AOTask*>(this)->settle();
    return WaveformQueue<double>::logging();
}

void NI_AOTask::start()
{
    Guard guard(lock);
    settleAndRaise();
    if (board.AOMaxRate == 0)
        throw daq_error("%s", kNoTiming);
    // The count of samples the driver plays comes from it; NaN or a
    // negative count has none.
    if (!(WaveformQueue<double>::get("RepeatOutput", false).scalar() >= 0))
        throw daq_error("%s", kRepeatNotCount);
    outputOffset = 0;
    counting = false;
    WaveformQueue<double>::start();
    if (!manual_trigger())
        return;
    // A Manual task waits with its first generation committed.
    try {
        load_waveform();
    } catch (...) {
        WaveformQueue<double>::running(false);
        halt_device();
        throw;
    }
}

void NI_AOTask::trigger()
{
    Guard guard(lock);
    settleAndRaise();
    WaveformQueue<double>::trigger();
}

void NI_AOTask::stop(size_t code)
{
    Guard guard(lock);
    settleAndRaise();
    stopLocked(code);
}

size_t NI_AOTask::putdata(double* data, size_t n)
{
    Guard guard(lock);
    settleAndRaise();
    return WaveformQueue<double>::putdata(data, n);
}

size_t NI_AOTask::putsample(double* data, size_t n)
{
    Guard guard(lock);
    settleAndRaise();
    if (n == 0)
        return 0;
    // The on-demand task would replace a timed generation, or the Manual
    // task waiting for its trigger, without a word.
    if (WaveformQueue<double>::running())
        throw daq_error("%s", kPutsampleRunning);
    // The driver reads one value per channel from the caller's array.
    if (n != ids.size())
        throw daq_error(kOneValuePerChannel, static_cast<int>(n), static_cast<int>(ids.size()));
    return ids.size() * writeSample(data);
}

uint64_t NI_AOTask::samplesOutput()
{
    Guard guard(lock);
    uInt64 generated = 0;
    if (counting && configured == 1)
        DAQmxGetWriteTotalSampPerChanGenerated(taskHandle, &generated);
    return generated + outputOffset;
}

uint64_t NI_AOTask::samplesAvailable()
{
    Guard guard(lock);
    settleAndRaise();
    return WaveformQueue<double>::samplesAvailable();
}

void NI_AOTask::set(const CStringEx& name, Property value)
{
    Guard guard(lock);
    settleAndRaise();
    WaveformQueue<double>::set(name, std::move(value));
    // A new choice between triggers replaces the generation waiting for
    // the next one.
    if (name == "ManualTriggerNextWF" && WaveformQueue<double>::running() && manual_trigger() && chosen_output() &&
        !generating) {
        if (taskHandle)
            DAQmxTaskControl(taskHandle, DAQmx_Val_Task_Unreserve);
        loaded = false;
        load_waveform();
    }
}

Property NI_AOTask::get(const CStringEx& name, bool clear)
{
    Guard guard(lock);
    settleAndRaise();
    return WaveformQueue<double>::get(name, clear);
}

void NI_AOTask::addchannel(int id, float lo, float hi)
{
    Guard guard(lock);
    settleAndRaise();
    if (WaveformQueue<double>::running())
        return;
    // The device's own output number (0 for ao0); the queue counts from 1.
    const int channels = device_channels();
    if (id < 0 || id >= channels)
        throw daq_error(kChannelOutOfRange, id, channels - 1);
    WaveformQueue<double>::addchannel(id + 1, lo, hi);
    configured = 0;
}

void NI_AOTask::clearchannels()
{
    Guard guard(lock);
    settleAndRaise();
    if (WaveformQueue<double>::running())
        return;
    WaveformQueue<double>::clearchannels();
    configured = 0;
}

// The stop code's bits: 1 "Stop", 2 delete the queue, 4 end the task, 8
// load the next generation, 16 (Manual) outputs to 0 V and re-arm.
void NI_AOTask::stopLocked(size_t code)
{
    if (code == 0)
        code = WaveformQueue<double>::get("RegenerationMode", false).scalar() == 1 ? 5 : 7;
    if (!WaveformQueue<double>::running())
        code = 2;
    WaveformQueue<double>::stop(code);
    const bool zeroing = (code & 16) && manual_trigger();
    if (zeroing && !ids.empty()) {
        const std::vector<double> zeros(ids.size(), 0.0);
        writeSample(zeros.data());
    }
    // In Chosen mode a re-armed task waits for the next choice instead.
    if ((code & 8) && WaveformQueue<double>::running() && !(zeroing && chosen_output()))
        load_waveform();
    if ((code & 4) && taskHandle)
        DAQmxTaskControl(taskHandle, DAQmx_Val_Task_Unreserve);
}

int32_t NI_AOTask::DAQmxErrChk(const char* place, int32_t error)
{
    if (error != 0 && WaveformQueue<double>::running()) {
        try {
            stopLocked(0);
        } catch (const std::exception&) {
            // The driver's own failure is the one to report.
        }
    }
    return NIException::DAQmxErrChk(place, error);
}

// The driver's side ---------------------------------------------------------

void NI_AOTask::createChannels(const char* place)
{
    for (size_t i = 0; i < ids.size(); ++i) {
        CStringEx physical;
        physical.Format("%s/ao%d", board.ID.c_str(), ids[i]);
        DAQmxErrChk(place, DAQmxCreateAOVoltageChan(taskHandle, physical.c_str(), "", lo[i], hi[i], DAQmx_Val_Volts,
                                                    nullptr));
    }
}

void NI_AOTask::open_device()
{
    if (configured == 1)
        return; // the timed task of the last start, unchanged
    clearTask();
    generating = false;
    loaded = false;
    DAQmxErrChk("NI_AOTask::start::DAQmxCreateTask", DAQmxCreateTask(driverTaskName().c_str(), &taskHandle));
    createChannels("NI_AOTask::start::DAQmxCreateAOVoltageChan");
    DAQmxErrChk("NI_AOTask::start::DAQmxRegisterDoneEvent", DAQmxRegisterDoneEvent(taskHandle, 0, OnDone, this));
    DAQmxSetWriteRegenMode(taskHandle, DAQmx_Val_AllowRegen);
    DAQmxSetSampTimingType(taskHandle, DAQmx_Val_SampClk);
    DAQmxSetSampClkRate(taskHandle, rate());
    DAQmxSetSampClkActiveEdge(taskHandle, DAQmx_Val_Rising);
    configured = 1;
}

void NI_AOTask::start_device(DeviceStep step)
{
    if (step == DeviceStep::AtStart) {
        load_waveform();
        DAQmxErrChk("NI_AOTask::start::DAQmxTaskControl", DAQmxTaskControl(taskHandle, DAQmx_Val_Task_Start));
    } else {
        // A trigger during a generation reaches the driver as it is: the
        // driver refuses to start a running task.
        if (!loaded && !generating)
            load_waveform();
        outputOffset = samplesOutput();
        DAQmxErrChk("NI_AOTask::trigger::DAQmxTaskControl", DAQmxTaskControl(taskHandle, DAQmx_Val_Task_Start));
    }
    loaded = false;
    counting = true;
    generating = true;
}

void NI_AOTask::halt_device()
{
    if (taskHandle && configured == 1)
        DAQmxStopTask(taskHandle);
    // Once the driver task is stopped no done event of its generation is
    // left to come; one that came meanwhile is the caller's stop's to
    // replace.
    doneWaiting = false;
    generating = false;
    loaded = false;
}

// The queue fills one pass: the driver repeats the buffer itself, and its
// done event applies the run's stop code.
std::vector<double> NI_AOTask::takePass()
{
    const size_t width = board.AOChannels.size();
    const size_t channels = ids.size();
    std::vector<double> scans;
    std::vector<double> frames;
    for (;;) {
        const size_t chunk = static_cast<size_t>(std::max<uint64_t>(WaveformQueue<double>::samplesAvailable(), 1024));
        frames.assign(chunk * width, 0.0);
        const uint64_t before = WaveformQueue<double>::samplesOutput();
        const bool ended = fill_pass(frames.data(), chunk, width).runEnded;
        const size_t filled = static_cast<size_t>(WaveformQueue<double>::samplesOutput() - before);
        for (size_t f = 0; f < filled; ++f) {
            for (size_t c = 0; c < channels; ++c)
                scans.push_back(frames[f * width + ids[c]]);
        }
        if (ended || filled == 0)
            break;
    }
    return scans;
}

void NI_AOTask::load_waveform()
{
    open_device(); // putsample may have replaced the timed task
    const double repeat = WaveformQueue<double>::get("RepeatOutput", false).scalar();
    const std::vector<double> scans = takePass();
    const uint64_t length = ids.empty() ? 0 : scans.size() / ids.size();
    if (length == 0)
        return; // nothing left to play: the queue has ended the run
    if (std::isinf(repeat)) {
        DAQmxErrChk("NI_AOTask::load_waveform::DAQmxSetSampQuantSampMode",
                    DAQmxSetSampQuantSampMode(taskHandle, DAQmx_Val_ContSamps));
    } else {
        DAQmxErrChk("NI_AOTask::load_waveform::DAQmxSetSampQuantSampMode",
                    DAQmxSetSampQuantSampMode(taskHandle, DAQmx_Val_FiniteSamps));
        // Whole passes, as the queue counts them.
        DAQmxErrChk("NI_AOTask::load_waveform::DAQmxSetSampQuantSampPerChan",
                    DAQmxSetSampQuantSampPerChan(taskHandle, SampleCount((std::trunc(repeat) + 1) * double(length))));
    }
    DAQmxErrChk("NI_AOTask::load_waveform::DAQmxCfgOutputBuffer",
                DAQmxCfgOutputBuffer(taskHandle, static_cast<uInt32>(std::min<uint64_t>(length, UINT32_MAX))));
    fill_data(scans, length);
    DAQmxErrChk("NI_AOTask::load_waveform::DAQmxTaskControl", DAQmxTaskControl(taskHandle, DAQmx_Val_Task_Commit));
    loaded = true;
}

void NI_AOTask::fill_data(const std::vector<double>& scans, uint64_t length)
{
    int32 written = 0;
    DAQmxErrChk("NI_AOTask::fill_data::DAQmxWriteAnalogF64",
                DAQmxWriteAnalogF64(taskHandle, static_cast<int32>(std::min<uint64_t>(length, INT32_MAX)), 0, 0.0,
                                    DAQmx_Val_GroupByScanNumber, scans.data(), &written, nullptr));
}

size_t NI_AOTask::writeSample(const double* values)
{
    if (configured != 2) {
        clearTask();
        generating = false;
        loaded = false;
        counting = false;
        DAQmxErrChk("NI_AOTask::putsample::DAQmxCreateTask", DAQmxCreateTask(driverTaskName().c_str(), &taskHandle));
        createChannels("NI_AOTask::putsample::DAQmxCreateAOVoltageChan");
        DAQmxErrChk("NI_AOTask::putsample::DAQmxStartTask", DAQmxStartTask(taskHandle));
        configured = 2;
    }
    int32 written = 0;
    DAQmxErrChk("NI_AOTask::putsample::DAQmxWriteAnalogF64",
                DAQmxWriteAnalogF64(taskHandle, 1, 1, 0.0, DAQmx_Val_GroupByScanNumber, values, &written, nullptr));
    return written > 0 ? static_cast<size_t>(written) : 0;
}

int32 CVICALLBACK NI_AOTask::OnDone(TaskHandle, int32, void* task)
{
    auto* self = static_cast<NI_AOTask*>(task);
    std::unique_lock<CriticalSection> guard(self->lock, std::try_to_lock);
    if (!guard.owns_lock()) {
        self->doneWaiting = true; // the caller's next call applies it
        return 0;
    }
    self->doneWaiting = false;
    self->finishGeneration();
    return 0;
}

// Under the lock: the generation has played to its end.
void NI_AOTask::finishGeneration()
{
    if (!generating)
        return;
    generating = false;
    if (!WaveformQueue<double>::logging())
        return;
    try {
        stopLocked(stop_code());
    } catch (...) {
        // Not into the driver's thread: the caller's next call raises it.
        deferred = std::current_exception();
    }
}
