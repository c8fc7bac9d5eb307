// The driver's C interface over the simulated driver. Each call is logged
// and may be failed by the test (SimDriver::enter) before it does its work.

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "NiSimHooks.h"
#include "SimDriver.h"

namespace {

// Every export and test hook reaches the same single driver instance, so tasks, log and clock are
// shared across all calls.
SimDriver& Driver()
{
    return SimDriver::Instance();
}

// Streams each value with one space between them. For example, Arguments(1000.0, 10280) gives
// "1000 10280", and an empty pack gives "". The log text for each call is built this way.
template <typename... Args>
std::string Arguments(const Args&... args)
{
    std::ostringstream s;
    const char* sep = "";
    ((s << sep << args, sep = " "), ...);
    return s.str();
}

// Null texts become "", so logging and name lookups never stream a null pointer.
const char* Text(const char* s)
{
    return s ? s : "";
}

// Texts and arrays come back in two calls: a null buffer asks for the size
// (bytes with the terminating NUL, or elements).
int32 CopyText(const std::string& text, char* data, uInt32 size)
{
    // A null buffer or a zero size is a size query. For "Dev1" it returns 5, which counts the NUL.
    if (!data || size == 0)
        return static_cast<int32>(text.size() + 1);
    // A buffer that is present but short fails rather than truncating. The code from Driver().fail
    // is what the caller sees.
    if (size < text.size() + 1)
        return Driver().fail(-200228, "Buffer is too small to fit the string.");
    std::memcpy(data, text.c_str(), text.size() + 1);
    return 0;
}

int32 CopyArray(const std::vector<double>& values, float64* data, uInt32 size)
{
    // The size query here counts elements, not bytes. Three ranges report 3.
    if (!data || size == 0)
        return static_cast<int32>(values.size());
    if (size < values.size())
        return Driver().fail(-200228, "Buffer is too small to fit the array.");
    std::copy(values.begin(), values.end(), data);
    return 0;
}

// Joins with ", ", so {"Dev1", "Dev2"} gives "Dev1, Dev2", one name gives it alone, and none gives
// "".
std::string Join(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The call is logged and its fault check runs before the device lookup. An injected fault is
// therefore returned even for an unknown device name. Only a found device reaches `answer`, and an
// unknown one gets the driver's device error.
template <typename F>
int32 DeviceQuery(const char* function, const char* device, F answer)
{
    if (int32 fault = Driver().enter(function, nullptr, Text(device)))
        return fault;
    const SimDevice* d = Driver().device(device);
    return d ? answer(*d) : Driver().deviceError();
}

} // namespace

extern "C" {

int32 __CFUNC DAQmxGetSysNIDAQMajorVersion(uInt32* data)
{
    // Version numbers come from the driver's configuration, not from anything measured.
    if (int32 fault = Driver().enter("DAQmxGetSysNIDAQMajorVersion", nullptr, ""))
        return fault;
    *data = Driver().config().major;
    return 0;
}

int32 __CFUNC DAQmxGetSysNIDAQMinorVersion(uInt32* data)
{
    if (int32 fault = Driver().enter("DAQmxGetSysNIDAQMinorVersion", nullptr, ""))
        return fault;
    *data = Driver().config().minor;
    return 0;
}

int32 __CFUNC DAQmxGetSysDevNames(char* data, uInt32 bufferSize)
{
    if (int32 fault = Driver().enter("DAQmxGetSysDevNames", nullptr, ""))
        return fault;
    // Names are listed in configuration order.
    std::vector<std::string> names;
    for (const SimDevice& d : Driver().config().devices)
        names.push_back(d.name);
    return CopyText(Join(names), data, bufferSize);
}

int32 __CFUNC DAQmxGetDevProductType(const char device[], char* data, uInt32 bufferSize)
{
    return DeviceQuery("DAQmxGetDevProductType", device,
                       [&](const SimDevice& d) { return CopyText(d.product, data, bufferSize); });
}

int32 __CFUNC DAQmxGetDevAIPhysicalChans(const char device[], char* data, uInt32 bufferSize)
{
    return DeviceQuery("DAQmxGetDevAIPhysicalChans", device,
                       [&](const SimDevice& d) { return CopyText(Join(d.ai), data, bufferSize); });
}

int32 __CFUNC DAQmxGetDevAOPhysicalChans(const char device[], char* data, uInt32 bufferSize)
{
    return DeviceQuery("DAQmxGetDevAOPhysicalChans", device,
                       [&](const SimDevice& d) { return CopyText(Join(d.ao), data, bufferSize); });
}

int32 __CFUNC DAQmxGetDevDIPorts(const char device[], char* data, uInt32 bufferSize)
{
    // Ports are derived from the device by diPorts(), while lines come from the stored diLines
    // list.
    return DeviceQuery("DAQmxGetDevDIPorts", device,
                       [&](const SimDevice& d) { return CopyText(Join(d.diPorts()), data, bufferSize); });
}

int32 __CFUNC DAQmxGetDevDILines(const char device[], char* data, uInt32 bufferSize)
{
    return DeviceQuery("DAQmxGetDevDILines", device,
                       [&](const SimDevice& d) { return CopyText(Join(d.diLines), data, bufferSize); });
}

int32 __CFUNC DAQmxGetDevDOPorts(const char device[], char* data, uInt32 bufferSize)
{
    return DeviceQuery("DAQmxGetDevDOPorts", device,
                       [&](const SimDevice& d) { return CopyText(Join(d.doPorts()), data, bufferSize); });
}

int32 __CFUNC DAQmxGetDevDOLines(const char device[], char* data, uInt32 bufferSize)
{
    return DeviceQuery("DAQmxGetDevDOLines", device,
                       [&](const SimDevice& d) { return CopyText(Join(d.doLines), data, bufferSize); });
}

int32 __CFUNC DAQmxGetDevAISimultaneousSamplingSupported(const char device[], bool32* data)
{
    // Scalar device properties write straight into *data and succeed once the device is found. The
    // same pattern repeats for couplings and for the rate getters below.
    return DeviceQuery("DAQmxGetDevAISimultaneousSamplingSupported", device, [&](const SimDevice& d) {
        *data = d.aiSimultaneous;
        return 0;
    });
}

int32 __CFUNC DAQmxGetDevAICouplings(const char device[], int32* data)
{
    return DeviceQuery("DAQmxGetDevAICouplings", device, [&](const SimDevice& d) {
        *data = d.aiCouplings;
        return 0;
    });
}

int32 __CFUNC DAQmxGetDevAIMaxMultiChanRate(const char device[], float64* data)
{
    return DeviceQuery("DAQmxGetDevAIMaxMultiChanRate", device, [&](const SimDevice& d) {
        *data = d.aiMaxRate;
        return 0;
    });
}

int32 __CFUNC DAQmxGetDevAIMinRate(const char device[], float64* data)
{
    return DeviceQuery("DAQmxGetDevAIMinRate", device, [&](const SimDevice& d) {
        *data = d.aiMinRate;
        return 0;
    });
}

int32 __CFUNC DAQmxGetDevAIVoltageRngs(const char device[], float64* data, uInt32 arraySizeInElements)
{
    // Range and gain arrays use the two-call protocol of CopyArray: ask for the count with a null
    // buffer, then pass a buffer of at least that many elements.
    return DeviceQuery("DAQmxGetDevAIVoltageRngs", device,
                       [&](const SimDevice& d) { return CopyArray(d.aiRanges, data, arraySizeInElements); });
}

int32 __CFUNC DAQmxGetDevAIGains(const char device[], float64* data, uInt32 arraySizeInElements)
{
    return DeviceQuery("DAQmxGetDevAIGains", device,
                       [&](const SimDevice& d) { return CopyArray(d.aiGains, data, arraySizeInElements); });
}

int32 __CFUNC DAQmxGetDevAOMaxRate(const char device[], float64* data)
{
    return DeviceQuery("DAQmxGetDevAOMaxRate", device, [&](const SimDevice& d) {
        *data = d.aoMaxRate;
        return 0;
    });
}

int32 __CFUNC DAQmxGetDevAOMinRate(const char device[], float64* data)
{
    return DeviceQuery("DAQmxGetDevAOMinRate", device, [&](const SimDevice& d) {
        *data = d.aoMinRate;
        return 0;
    });
}

int32 __CFUNC DAQmxGetDevAOVoltageRngs(const char device[], float64* data, uInt32 arraySizeInElements)
{
    return DeviceQuery("DAQmxGetDevAOVoltageRngs", device,
                       [&](const SimDevice& d) { return CopyArray(d.aoRanges, data, arraySizeInElements); });
}

int32 __CFUNC DAQmxGetDevAOGains(const char device[], float64* data, uInt32 arraySizeInElements)
{
    return DeviceQuery("DAQmxGetDevAOGains", device,
                       [&](const SimDevice& d) { return CopyArray(d.aoGains, data, arraySizeInElements); });
}

int32 __CFUNC DAQmxGetPhysicalChanAITermCfgs(const char physicalChannel[], int32* data)
{
    if (int32 fault = Driver().enter("DAQmxGetPhysicalChanAITermCfgs", nullptr, Text(physicalChannel)))
        return fault;
    // The device is found from the full physical channel name. An unknown device and a channel
    // missing from its AI channels both give -200170, unlike DeviceQuery, which reports the
    // driver's device error.
    const SimDevice* d = Driver().config().deviceOf(Text(physicalChannel));
    if (!d || d->aiIndex(physicalChannel) < 0)
        return Driver().fail(-200170, "Physical channel specified does not exist on this device.");
    *data = d->aiTermCfgs;
    return 0;
}

// This call does not go through enter, so it is neither logged nor open to injected faults. It
// truncates instead of failing: with a 10-character message and bufferSize 4, it copies 3
// characters plus NUL and returns 0.
int32 __CFUNC DAQmxGetExtendedErrorInfo(char errorString[], uInt32 bufferSize)
{
    std::string text = Driver().lastError();
    if (!errorString || bufferSize == 0)
        return static_cast<int32>(text.size() + 1);
    size_t n = std::min<size_t>(text.size(), bufferSize - 1);
    std::memcpy(errorString, text.data(), n);
    errorString[n] = '\0';
    return 0;
}

int32 __CFUNC DAQmxCreateTask(const char taskName[], TaskHandle* taskHandle)
{
    if (int32 fault = Driver().enter("DAQmxCreateTask", nullptr, Text(taskName)))
        return fault;
    // The driver validates the name and writes the new handle itself.
    return Driver().createTask(taskName, taskHandle);
}

int32 __CFUNC DAQmxClearTask(TaskHandle taskHandle)
{
    if (int32 fault = Driver().enter("DAQmxClearTask", taskHandle, ""))
        return fault;
    return Driver().clearTask(taskHandle);
}

int32 __CFUNC DAQmxStartTask(TaskHandle taskHandle)
{
    if (int32 fault = Driver().enter("DAQmxStartTask", taskHandle, ""))
        return fault;
    return Driver().startTask(taskHandle);
}

int32 __CFUNC DAQmxStopTask(TaskHandle taskHandle)
{
    if (int32 fault = Driver().enter("DAQmxStopTask", taskHandle, ""))
        return fault;
    return Driver().stopTask(taskHandle);
}

int32 __CFUNC DAQmxTaskControl(TaskHandle taskHandle, int32 action)
{
    // The action is logged as its number and passed through unchanged.
    if (int32 fault = Driver().enter("DAQmxTaskControl", taskHandle, Arguments(action)))
        return fault;
    return Driver().taskControl(taskHandle, action);
}

int32 __CFUNC DAQmxCreateAIVoltageChan(TaskHandle taskHandle, const char physicalChannel[], const char[],
                                       int32 terminalConfig, float64 minVal, float64 maxVal, int32 units,
                                       const char[])
{
    // Only the physical channel, terminal configuration and limits are logged. The unnamed
    // assigned-name and custom-scale texts are ignored, and units are passed on without being
    // logged.
    if (int32 fault = Driver().enter("DAQmxCreateAIVoltageChan", taskHandle,
                                     Arguments(Text(physicalChannel), terminalConfig, minVal, maxVal)))
        return fault;
    return Driver().createAIVoltageChan(taskHandle, physicalChannel, terminalConfig, minVal, maxVal, units);
}

int32 __CFUNC DAQmxCreateAOVoltageChan(TaskHandle taskHandle, const char physicalChannel[], const char[],
                                       float64 minVal, float64 maxVal, int32 units, const char[])
{
    if (int32 fault = Driver().enter("DAQmxCreateAOVoltageChan", taskHandle,
                                     Arguments(Text(physicalChannel), minVal, maxVal)))
        return fault;
    return Driver().createAOVoltageChan(taskHandle, physicalChannel, minVal, maxVal, units);
}

int32 __CFUNC DAQmxCreateDIChan(TaskHandle taskHandle, const char lines[], const char[], int32 lineGrouping)
{
    if (int32 fault = Driver().enter("DAQmxCreateDIChan", taskHandle, Arguments(Text(lines), lineGrouping)))
        return fault;
    // lineGrouping is logged but not passed on. The last flag tells the driver whether the channel
    // is output: false here, true for the DO call below.
    return Driver().createLineChan(taskHandle, lines, false);
}

int32 __CFUNC DAQmxCreateDOChan(TaskHandle taskHandle, const char lines[], const char[], int32 lineGrouping)
{
    if (int32 fault = Driver().enter("DAQmxCreateDOChan", taskHandle, Arguments(Text(lines), lineGrouping)))
        return fault;
    return Driver().createLineChan(taskHandle, lines, true);
}

int32 __CFUNC DAQmxGetAIResolution(TaskHandle taskHandle, const char channel[], float64* data)
{
    if (int32 fault = Driver().enter("DAQmxGetAIResolution", taskHandle, Text(channel)))
        return fault;
    // In channelProperty the third flag selects output (true for the AO getters) and the fourth
    // selects resolution over gain, as the four getters here show.
    return Driver().channelProperty(taskHandle, channel, false, true, data);
}

int32 __CFUNC DAQmxGetAIGain(TaskHandle taskHandle, const char channel[], float64* data)
{
    if (int32 fault = Driver().enter("DAQmxGetAIGain", taskHandle, Text(channel)))
        return fault;
    return Driver().channelProperty(taskHandle, channel, false, false, data);
}

int32 __CFUNC DAQmxGetAOResolution(TaskHandle taskHandle, const char channel[], float64* data)
{
    if (int32 fault = Driver().enter("DAQmxGetAOResolution", taskHandle, Text(channel)))
        return fault;
    return Driver().channelProperty(taskHandle, channel, true, true, data);
}

int32 __CFUNC DAQmxGetAOGain(TaskHandle taskHandle, const char channel[], float64* data)
{
    if (int32 fault = Driver().enter("DAQmxGetAOGain", taskHandle, Text(channel)))
        return fault;
    return Driver().channelProperty(taskHandle, channel, true, false, data);
}

int32 __CFUNC DAQmxCfgSampClkTiming(TaskHandle taskHandle, const char source[], float64 rate, int32 activeEdge,
                                    int32 sampleMode, uInt64 sampsPerChan)
{
    // The clock source is neither logged nor used. activeEdge is logged only, and rate, mode and
    // count go to the driver.
    if (int32 fault = Driver().enter("DAQmxCfgSampClkTiming", taskHandle,
                                     Arguments(rate, activeEdge, sampleMode, sampsPerChan)))
        return fault;
    return Driver().cfgSampClkTiming(taskHandle, rate, sampleMode, sampsPerChan);
}

int32 __CFUNC DAQmxCfgInputBuffer(TaskHandle taskHandle, uInt32 numSampsPerChan)
{
    if (int32 fault = Driver().enter("DAQmxCfgInputBuffer", taskHandle, Arguments(numSampsPerChan)))
        return fault;
    // Input and output buffer sizes go to separate driver calls, and the sample count is logged
    // with each.
    return Driver().cfgInputBuffer(taskHandle, numSampsPerChan);
}

int32 __CFUNC DAQmxCfgOutputBuffer(TaskHandle taskHandle, uInt32 numSampsPerChan)
{
    if (int32 fault = Driver().enter("DAQmxCfgOutputBuffer", taskHandle, Arguments(numSampsPerChan)))
        return fault;
    return Driver().cfgOutputBuffer(taskHandle, numSampsPerChan);
}

int32 __CFUNC DAQmxRegisterEveryNSamplesEvent(TaskHandle task, int32 everyNsamplesEventType, uInt32 nSamples,
                                              uInt32 options, DAQmxEveryNSamplesEventCallbackPtr callbackFunction,
                                              void* callbackData)
{
    if (int32 fault = Driver().enter("DAQmxRegisterEveryNSamplesEvent", task,
                                     Arguments(everyNsamplesEventType, nSamples, options)))
        return fault;
    // The event type and options are logged only. The driver keeps the sample count, callback and
    // data pointer for later firing.
    return Driver().registerEveryN(task, nSamples, callbackFunction, callbackData);
}

int32 __CFUNC DAQmxRegisterDoneEvent(TaskHandle task, uInt32 options, DAQmxDoneEventCallbackPtr callbackFunction,
                                     void* callbackData)
{
    if (int32 fault = Driver().enter("DAQmxRegisterDoneEvent", task, Arguments(options)))
        return fault;
    return Driver().registerDone(task, callbackFunction, callbackData);
}

int32 __CFUNC DAQmxSetWriteRegenMode(TaskHandle taskHandle, int32 data)
{
    if (int32 fault = Driver().enter("DAQmxSetWriteRegenMode", taskHandle, Arguments(data)))
        return fault;
    // Every generation here regenerates its buffer.
    return data == DAQmx_Val_AllowRegen ? 0 : Driver().fail(-200077, "Requested value is not a supported value for this property.");
}

int32 __CFUNC DAQmxSetSampTimingType(TaskHandle taskHandle, int32 data)
{
    if (int32 fault = Driver().enter("DAQmxSetSampTimingType", taskHandle, Arguments(data)))
        return fault;
    // setTiming's last flag says which value is being set: false for the timing type, true for the
    // rate. The value not being set is passed as 0.
    return Driver().setTiming(taskHandle, data, 0, false);
}

int32 __CFUNC DAQmxSetSampClkRate(TaskHandle taskHandle, float64 data)
{
    if (int32 fault = Driver().enter("DAQmxSetSampClkRate", taskHandle, Arguments(data)))
        return fault;
    return Driver().setTiming(taskHandle, 0, data, true);
}

int32 __CFUNC DAQmxSetSampClkActiveEdge(TaskHandle taskHandle, int32 data)
{
    if (int32 fault = Driver().enter("DAQmxSetSampClkActiveEdge", taskHandle, Arguments(data)))
        return fault;
    // The edge is logged and accepted but changes nothing.
    return 0;
}

int32 __CFUNC DAQmxSetSampQuantSampMode(TaskHandle taskHandle, int32 data)
{
    if (int32 fault = Driver().enter("DAQmxSetSampQuantSampMode", taskHandle, Arguments(data)))
        return fault;
    // setSampleQuantity follows the same scheme: true sets the mode, and false, as in the next
    // call, sets the per-channel count.
    return Driver().setSampleQuantity(taskHandle, data, 0, true);
}

int32 __CFUNC DAQmxSetSampQuantSampPerChan(TaskHandle taskHandle, uInt64 data)
{
    if (int32 fault = Driver().enter("DAQmxSetSampQuantSampPerChan", taskHandle, Arguments(data)))
        return fault;
    return Driver().setSampleQuantity(taskHandle, 0, data, false);
}

int32 __CFUNC DAQmxGetWriteTotalSampPerChanGenerated(TaskHandle taskHandle, uInt64* data)
{
    if (int32 fault = Driver().enter("DAQmxGetWriteTotalSampPerChanGenerated", taskHandle, ""))
        return fault;
    // The generated total comes from the driver's own bookkeeping for the task.
    return Driver().totalGenerated(taskHandle, data);
}

int32 __CFUNC DAQmxReadAnalogF64(TaskHandle taskHandle, int32 numSampsPerChan, float64 timeout, bool32 fillMode,
                                 float64 readArray[], uInt32 arraySizeInSamps, int32* sampsPerChanRead, bool32*)
{
    // The fault check still happens, but its result is held back for the test below.
    int32 fault = Driver().enter("DAQmxReadAnalogF64", taskHandle, Arguments(numSampsPerChan, arraySizeInSamps));
    // The one driver status that comes with data: the read is done, and the
    // status is reported on top of it.
    if (fault && fault != -200278)
        return fault;
    // An injected -200278 lets the read proceed. If the read itself succeeds, the caller gets its
    // samples and -200278 together. A nonzero code from the read takes precedence.
    int32 result = Driver().readAnalog(taskHandle, numSampsPerChan, timeout, fillMode, readArray, arraySizeInSamps,
                                       sampsPerChanRead);
    return result ? result : fault;
}

int32 __CFUNC DAQmxWriteAnalogF64(TaskHandle taskHandle, int32 numSampsPerChan, bool32 autoStart, float64,
                                  bool32 dataLayout, const float64 writeArray[], int32* sampsPerChanWritten, bool32*)
{
    if (int32 fault = Driver().enter("DAQmxWriteAnalogF64", taskHandle, Arguments(numSampsPerChan, autoStart)))
        return fault;
    // The timeout and the reserved last pointer are unnamed and unused.
    return Driver().writeAnalog(taskHandle, numSampsPerChan, autoStart, dataLayout, writeArray, sampsPerChanWritten);
}

int32 __CFUNC DAQmxReadDigitalLines(TaskHandle taskHandle, int32 numSampsPerChan, float64, bool32,
                                    uInt8 readArray[], uInt32 arraySizeInBytes, int32* sampsPerChanRead,
                                    int32* numBytesPerSamp, bool32*)
{
    if (int32 fault = Driver().enter("DAQmxReadDigitalLines", taskHandle, Arguments(numSampsPerChan, arraySizeInBytes)))
        return fault;
    // The timeout and fill mode are unnamed and dropped, so digital reads are always handled the
    // driver's one way.
    return Driver().readLines(taskHandle, numSampsPerChan, readArray, arraySizeInBytes, sampsPerChanRead,
                              numBytesPerSamp);
}

int32 __CFUNC DAQmxWriteDigitalLines(TaskHandle taskHandle, int32 numSampsPerChan, bool32 autoStart, float64,
                                     bool32, const uInt8 writeArray[], int32* sampsPerChanWritten, bool32*)
{
    if (int32 fault = Driver().enter("DAQmxWriteDigitalLines", taskHandle, Arguments(numSampsPerChan, autoStart)))
        return fault;
    return Driver().writeLines(taskHandle, numSampsPerChan, autoStart, writeArray, sampsPerChanWritten);
}

// Test hooks ---------------------------------------------------------------

NISIM_API void nisim_advance_us(uint64_t microseconds)
{
    // The test hooks below bypass enter, so they are never logged, counted or faulted. This keeps
    // them from disturbing what tests observe.
    Driver().advance(microseconds);
}

NISIM_API uint64_t nisim_now_us()
{
    return Driver().nowMicroseconds();
}

NISIM_API void nisim_set_manual_clock(int on)
{
    // Any nonzero value turns the manual clock on.
    Driver().setManualClock(on != 0);
}

NISIM_API void nisim_fail(const char* function, int32_t code, const char* text)
{
    // The fault is armed in the driver for the named function, and enter returns it on that
    // function's next call.
    Driver().injectFault(function, code, text);
}

NISIM_API void nisim_set_di(const char* line, int value)
{
    Driver().setInput(line, value);
}

NISIM_API int nisim_get_do(const char* line)
{
    return Driver().output(line);
}

NISIM_API double nisim_ao_level(const char* channel)
{
    return Driver().outputLevel(channel);
}

NISIM_API uint32_t nisim_log_text(char* buffer, uint32_t size)
{
    std::string text = Driver().log();
    if (buffer && size > 0) {
        // Unlike CopyText, this truncates to fit and always returns the full size with the NUL. A
        // 100-character log into 50 bytes copies 49 characters and returns 101, so the caller can
        // tell the text was cut.
        size_t n = std::min<size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<uint32_t>(text.size() + 1);
}

NISIM_API uint32_t nisim_log_count(const char* function)
{
    // This counts the log entries for one function name, for example to check how often a call was
    // made.
    return Driver().logCount(function);
}

NISIM_API void nisim_log_clear()
{
    Driver().clearLog();
}

NISIM_API uint32_t nisim_task_count()
{
    return Driver().taskCount();
}

NISIM_API uint32_t nisim_callback_seconds(double* out, uint32_t size)
{
    return Driver().callbackSeconds(out, size);
}

} // extern "C"
