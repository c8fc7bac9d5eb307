#include "NI_AITask.h"

#include <windows.h>

#include <cmath>
#include <mutex>

#include "Truncation.h"
#include "daq_error.h"

namespace {

const char kNoSampleInTime[] = "GETSAMPLE timed out: the device delivered no sample in time.";

} // namespace

NI_AITask::NI_AITask(NIBoard& record, uint64_t taskNumber) : TriggerEngine<double>(taskNumber), board(record)
{
    create_properties();
    set("InputTypeSet", Property("InputTypeSet", board.AITerminalConfigs, 1, board.AITerminalConfigs.size()));
    set("InputType", Property("InputType", board.AITerminalConfigs.empty() ? CStringEx() : board.AITerminalConfigs.back()));
    double rate = board.AIMinRate <= 1000 && 1000 <= board.AIMaxRate ? 1000 : board.AIMaxRate;
    try {
        create_rate(rate);
    } catch (const daq_error&) {
        // A device without hardware timing has the rate 0, which the
        // engine's rule refuses for SamplesPerTrigger; it is a copy all the
        // same (start refuses such a device before reading it).
        store_property("SamplesPerTrigger", Property("SamplesPerTrigger", rate));
    }
}

NI_AITask::~NI_AITask()
{
    // The driver task goes first: clearing it waits for a callback that
    // still runs, and no callback comes after.
    std::lock_guard<CriticalSection> guard(lock);
    clearTask();
}

CStringEx NI_AITask::driverTaskName() const
{
    CStringEx name;
    name.Format("nidaqmx%s-AITask%d", board.ID.c_str(), static_cast<int>(taskNumber));
    return name;
}

uint32_t NI_AITask::samplesPerEvent() const
{
    double n = rate() * 0.015;
    uint32_t events = n >= 2 && n < 4294967294.0 ? static_cast<uint32_t>(n) : 2;
    return events % 2 ? events + 1 : events;
}

bool NI_AITask::manualOnTrigger()
{
    return read_property("TriggerType", false).text() == "Manual" &&
           read_property("ManualTriggerHwOn", false).text() == "Trigger";
}

size_t NI_AITask::block_samples()
{
    return size_t(samplesPerEvent()) * 30;
}

int NI_AITask::device_channels()
{
    return static_cast<int>(board.AIChannels.size());
}

void NI_AITask::rate_changed()
{
    configured = 0;
}

void NI_AITask::adjust_property(const CStringEx& name, Property& value, std::string&)
{
    // SampleRate is stored as given: the driver checks it when the task is
    // built. InputType selects the channels' terminal configuration.
    if (name != "InputType")
        return;
    const CStringEx type = value.text();
    terminalConfig = type == "NonReferencedSingleEnded" ? DAQmx_Val_NRSE
                     : type == "SingleEnded"            ? DAQmx_Val_RSE
                                                        : DAQmx_Val_Diff;
    configured = 0;
}

void NI_AITask::addchannel(int id, float lo, float hi)
{
    std::lock_guard<CriticalSection> guard(lock);
    if (running())
        return;
    buffer_.reset();
    {
        StateGuard state(state_);
        // The device's own channel number (0 for ai0), kept as given.
        AnalogChannels::addchannel(id, lo, hi);
    }
    configured = 0;
}

void NI_AITask::clearchannels()
{
    std::lock_guard<CriticalSection> guard(lock);
    if (running())
        return;
    buffer_.reset();
    {
        StateGuard state(state_);
        AnalogChannels::clearchannels();
    }
    configured = 0;
}

void NI_AITask::createChannels(const char* place)
{
    for (size_t i = 0; i < ids.size(); ++i) {
        CStringEx physical;
        physical.Format("%s/ai%d", board.ID.c_str(), ids[i]);
        DAQmxErrChk(place, DAQmxCreateAIVoltageChan(taskHandle, physical.c_str(), "", terminalConfig, lo[i], hi[i],
                                                    DAQmx_Val_Volts, nullptr));
    }
}

void NI_AITask::start()
{
    if (board.AIMaxRate == 0)
        throw daq_error("This device does not support hardware-timed acquisition.  Use GETSAMPLE instead.");
    // The buffer is replaced under the lock: a callback may be analysing.
    std::lock_guard<CriticalSection> guard(lock);
    TriggerEngine<double>::start();
}

void NI_AITask::open_device()
{
    if (configured == 1)
        return; // the continuous task of the last start, unchanged
    clearTask();
    const uint32_t n = samplesPerEvent();
    DAQmxErrChk("NI_AITask::start::DAQmxCreateTask", DAQmxCreateTask(driverTaskName().c_str(), &taskHandle));
    createChannels("NI_AITask::start::DAQmxCreateAIVoltageChan");
    // SampleRate is the driver's to refuse; NaN or a negative rate must not
    // reach a plain conversion on the way.
    DAQmxErrChk("NI_AITask::start::DAQmxCfgSampClkTiming",
                DAQmxCfgSampClkTiming(taskHandle, "", rate(), DAQmx_Val_Rising, DAQmx_Val_ContSamps,
                                      acqcore_numbers::truncate_to_uint64(rate())));
    DAQmxErrChk("NI_AITask::start::DAQmxRegisterEveryNSamplesEvent",
                DAQmxRegisterEveryNSamplesEvent(taskHandle, DAQmx_Val_Acquired_Into_Buffer, n, 0, OnEveryN, this));
    DAQmxErrChk("NI_AITask::start::DAQmxCfgInputBuffer", DAQmxCfgInputBuffer(taskHandle, n * 30));
    configured = 1;
}

void NI_AITask::arm_device()
{
    // A task that runs only from trigger to stretch end is made ready here,
    // so that the trigger starts it at once.
    if (manualOnTrigger())
        DAQmxErrChk("NI_AITask::start::DAQmxTaskControl", DAQmxTaskControl(taskHandle, DAQmx_Val_Task_Commit));
}

void NI_AITask::start_device(DeviceStep step)
{
    const char* place = step == DeviceStep::AtStart ? "NI_AITask::start::DAQmxTaskControl"
                                                    : "NI_AITask::trigger::DAQmxTaskControl";
    DAQmxErrChk(place, DAQmxTaskControl(taskHandle, DAQmx_Val_Task_Start));
    acquiring = true;
}

void NI_AITask::halt_device()
{
    acquiring = false;
    if (configured == 1)
        DAQmxStopTask(taskHandle);
}

void NI_AITask::stop()
{
    std::lock_guard<CriticalSection> guard(lock);
    if (!running())
        return;
    // What the driver holds belongs to the stretch that stop closes.
    if (buffer_ && buffer_->segment_opened() && !buffer_->segment_closed())
        fetchLocked();
    TriggerEngine<double>::stop();
}

void NI_AITask::trigger(size_t offset)
{
    std::lock_guard<CriticalSection> guard(lock);
    // The pretrigger check must see what the device has acquired so far.
    if (running() && read_property("TriggerType", false).text() == "Manual" &&
        read_property("ManualTriggerHwOn", false).text() == "Start")
        fetchLocked();
    TriggerEngine<double>::trigger(offset);
}

int32_t NI_AITask::DAQmxErrChk(const char* place, int32_t error)
{
    if (error != 0 && running()) {
        StateGuard state(state_);
        if (buffer_ && buffer_->segment_opened() && !buffer_->segment_closed()) {
            buffer_->close_segment(AIBlob<double>::None);
            TriggerEngine<double>::eventmarker("Stop", 0);
        }
        logging_ = false;
        running_ = false;
    }
    return NIException::DAQmxErrChk(place, error);
}

size_t NI_AITask::fetch_data(bool wait)
{
    if (!running())
        return 0;
    std::unique_lock<CriticalSection> guard(lock, std::defer_lock);
    if (wait)
        guard.lock();
    else if (!guard.try_lock())
        return 0;
    return fetchLocked();
}

// Under the lock. The driver reads straight into the buffer's current
// block, which holds what the driver buffers; a block that fills is
// followed by the next until the driver has no more (a read never crosses
// a block).
size_t NI_AITask::fetchLocked()
{
    if (!running() || !buffer_ || configured != 1 || !acquiring)
        return 0;
    const size_t channels = ids.size();
    size_t total = 0;
    for (;;) {
        size_t room = 0;
        double* head = buffer_->writehead(room);
        int32 read = 0;
        int32 result = DAQmxReadAnalogF64(taskHandle, -1, 0.0, DAQmx_Val_GroupByScanNumber, head,
                                          static_cast<uInt32>(room), &read, nullptr);
        if (result != 0 && result != -200278)
            DAQmxErrChk("NI_AITask::fetch_data::DAQmxReadAnalogF64", result);
        if (read <= 0)
            break;
        buffer_->commit(static_cast<size_t>(read) * channels);
        total += static_cast<size_t>(read);
        if (static_cast<size_t>(read) * channels < room)
            break;
    }
    return total;
}

int32 CVICALLBACK NI_AITask::OnEveryN(TaskHandle, int32, uInt32, void* task)
{
    static_cast<NI_AITask*>(task)->analyze_samples();
    return 0;
}

void NI_AITask::analyze_samples()
{
    if (!running())
        return;
    std::unique_lock<CriticalSection> guard(lock, std::try_to_lock);
    if (!guard.owns_lock())
        return; // the samples wait in the driver for the next event or query
    try {
        const size_t n = fetchLocked();
        switch (TriggerEngine<double>::analyze_samples(n)) {
        case BlockVerdict::Finished:
            // The engine has stopped the task; the driver task follows.
            halt_device();
            break;
        case BlockVerdict::HaltUntilTrigger:
            halt_device();
            logging(false);
            break;
        case BlockVerdict::Continue:
            break;
        }
    } catch (...) {
        // Nothing reaches the driver's thread; a driver error has already
        // stopped the task.
    }
}

void NI_AITask::flushdata(size_t nseg)
{
    if (buffer_)
        fetch_data(true);
    std::lock_guard<CriticalSection> guard(lock);
    TriggerEngine<double>::flushdata(nseg);
}

size_t NI_AITask::getdata(double* out, size_t outSize, size_t n, GetDataInfo* info, void* reserved)
{
    if (buffer_ && !out)
        fetch_data(true);
    std::lock_guard<CriticalSection> guard(lock);
    if (buffer_ && n == 0) {
        // The count of the first unread segment, with or without an output.
        if (info)
            TriggerEngine<double>::getdata(nullptr, 0, 0, info, reserved);
        return static_cast<size_t>(buffer_->segment_available(buffer_->first_unread_segment()));
    }
    return TriggerEngine<double>::getdata(out, outSize, n, info, reserved);
}

size_t NI_AITask::peekdata(double* out, size_t outSize, void* reserved)
{
    if (buffer_ && !out)
        fetch_data(true);
    std::lock_guard<CriticalSection> guard(lock);
    return TriggerEngine<double>::peekdata(out, outSize, reserved);
}

uint64_t NI_AITask::samplesAcquired()
{
    if (buffer_ && nchan())
        fetch_data(true);
    std::lock_guard<CriticalSection> guard(lock);
    return TriggerEngine<double>::samplesAcquired();
}

uint64_t NI_AITask::samplesAvailable()
{
    if (buffer_ && nchan())
        fetch_data(true);
    std::lock_guard<CriticalSection> guard(lock);
    return TriggerEngine<double>::samplesAvailable();
}

uint64_t NI_AITask::flushmarker()
{
    if (buffer_)
        fetch_data(true);
    std::lock_guard<CriticalSection> guard(lock);
    return TriggerEngine<double>::flushmarker();
}

uint64_t NI_AITask::frontmarker()
{
    if (buffer_)
        fetch_data(true);
    std::lock_guard<CriticalSection> guard(lock);
    return TriggerEngine<double>::frontmarker();
}

uint64_t NI_AITask::backmarker()
{
    if (buffer_)
        fetch_data(true);
    std::lock_guard<CriticalSection> guard(lock);
    return TriggerEngine<double>::backmarker();
}

uint64_t NI_AITask::peekfront(double* out, size_t outSize, void* reserved)
{
    if (buffer_ && !out)
        fetch_data(true);
    std::lock_guard<CriticalSection> guard(lock);
    return TriggerEngine<double>::peekfront(out, outSize, reserved);
}

size_t NI_AITask::getback(double* out, size_t outSize, void* reserved)
{
    if (buffer_ && !out)
        fetch_data(true);
    std::lock_guard<CriticalSection> guard(lock);
    return TriggerEngine<double>::getback(out, outSize, reserved);
}

size_t NI_AITask::getsample(double* out, size_t outSize, void*)
{
    if (running()) {
        // The callback delivers; a task that waits for its Manual trigger,
        // or that a driver error stopped, delivers nothing, so the wait
        // ends after a second and two driver events.
        const double events = 2.0 * samplesPerEvent() / rate() * 1000.0;
        const ULONGLONG deadline = GetTickCount64() + 1000 + (std::isfinite(events) ? ULONGLONG(events) : 0);
        for (;;) {
            const size_t n = buffer_ ? buffer_->peekdata(out, outSize) : 0;
            if (n != 0)
                return n;
            if (!running() || GetTickCount64() >= deadline)
                throw daq_error("%s", kNoSampleInTime);
            SwitchToThread();
        }
    }
    std::lock_guard<CriticalSection> guard(lock);
    if (configured != 2) {
        clearTask();
        DAQmxErrChk("NI_AITask::getsample::DAQmxCreateTask", DAQmxCreateTask(driverTaskName().c_str(), &taskHandle));
        createChannels("NI_AITask::getsample::DAQmxCreateAIVoltageChan");
        DAQmxErrChk("NI_AITask::getsample::DAQmxStartTask", DAQmxStartTask(taskHandle));
        configured = 2;
    }
    int32 read = 0;
    DAQmxErrChk("NI_AITask::getsample::DAQmxReadAnalogF64",
                DAQmxReadAnalogF64(taskHandle, 1, 1.0, DAQmx_Val_GroupByScanNumber, out, static_cast<uInt32>(outSize),
                                   &read, nullptr));
    return ids.size() * static_cast<size_t>(read);
}
