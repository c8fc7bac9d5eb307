/*
 * Runs PortAudio as the winsound adaptor. Init starts PortAudio and makes one record per MME host
 * API, holding its default input and output devices, their names, channel counts and latencies,
 * and the standard rates each accepts. Analog-input and analog-output tasks are made on these
 * records and kept in separate aiTasks and aoTasks maps keyed by task number. Pa_Terminate runs in
 * the destructor only when initialised_ was set.
 */
#include "DaqWinsound.h"

#include <cmath>

#include "DeviceRecords.h"
#include "ValidateTracker.h"
#include "daq_error.h"

WinsoundDevice::WinsoundDevice() = default;
WinsoundDevice::~WinsoundDevice() = default;
WinsoundDevice::WinsoundDevice(WinsoundDevice&&) noexcept = default;
WinsoundDevice& WinsoundDevice::operator=(WinsoundDevice&&) noexcept = default;

// The closest rate wins, and on a tie the earlier one stays. For example, {44100, 48000} asked for
// 46050 gives 44100, since both are 1950 away. An empty list returns the asked rate unchanged.
double NearestRate(const std::vector<double>& rates, double asked)
{
    if (rates.empty())
        return asked;
    double best = rates.front();
    for (double rate : rates)
        if (std::fabs(rate - asked) < std::fabs(best - asked))
            best = rate;
    return best;
}

namespace {

// Describes a float32 stream on one device with a given channel count; ProbeRates and the device
// records use it.
PaStreamParameters Parameters(int device, int channels)
{
    PaStreamParameters p = {};
    p.device = device;
    p.channelCount = channels;
    p.sampleFormat = paFloat32;
    p.suggestedLatency = 0;
    p.hostApiSpecificStreamInfo = nullptr;
    return p;
}

// One-based ids: Count(2) gives {1, 2}, and n of 0 or less gives an empty list.
std::vector<double> Count(int n)
{
    std::vector<double> ids;
    for (int i = 1; i <= n; ++i)
        ids.push_back(i);
    return ids;
}

// Probed rates keep StandardRates' ascending order, so the first is the lowest and the last the
// highest. Both helpers give 0 for an empty list.
double FirstOf(const std::vector<double>& rates)
{
    return rates.empty() ? 0.0 : rates.front();
}

double LastOf(const std::vector<double>& rates)
{
    return rates.empty() ? 0.0 : rates.back();
}

Property Cell(const char* name, const char* text)
{
    return Property(name, std::vector<CStringEx>{text}, 1, 1);
}

Property Numbers(const char* name, const std::vector<double>& values)
{
    // An empty list gives a 0 by 0 property, and any other list gives 1 by n.
    return Property(name, values, values.empty() ? 0 : 1, values.size());
}

} // namespace

DaqWinsound::DaqWinsound()
{
    active_ = Init();
}

DaqWinsound::~DaqWinsound()
{
    // Every task closes its stream before PortAudio goes.
    for (auto& entry : devices) {
        entry.second.aiTasks.clear();
        entry.second.aoTasks.clear();
    }
    // initialised_ is set only after check has returned for Pa_Initialize.
    if (initialised_)
        Pa_Terminate();
    devices.clear();
}

const std::vector<double>& DaqWinsound::StandardRates()
{
    // Seventeen rates in ascending order. ProbeRates keeps that order, which FirstOf and LastOf
    // rely on.
    static const std::vector<double> rates = {3600,  5000,  8000,  9600,  10000, 11025, 12000, 16000, 22050,
                                              24000, 32000, 44100, 48000, 64000, 88200, 96000, 192000};
    return rates;
}

std::vector<double> DaqWinsound::ProbeRates(const PaStreamParameters* input, const PaStreamParameters* output)
{
    std::vector<double> supported;
    // A null side makes PortAudio test the other direction alone, so input and output are probed
    // separately.
    for (double rate : StandardRates())
        if (Pa_IsFormatSupported(input, output, rate) == paFormatIsSupported)
            supported.push_back(rate);
    return supported;
}

bool DaqWinsound::Init()
{
    id = "portaudio";
    name = "winsound";
    vendor = "Ross Bencina, Phil Burk";
    description = "PortAudio Portable Real-Time Audio Library";
    check("DaqWinsound::Init::Pa_Initialize", Pa_Initialize());
    // This is set before the device scan, so the destructor still terminates PortAudio if the scan
    // leaves an empty map.
    initialised_ = true;
    const char* text = Pa_GetVersionText();
    version = text ? text : "";
    const int apis = Pa_GetHostApiCount();
    for (int api = 0; api < apis; ++api) {
        const PaHostApiInfo* info = Pa_GetHostApiInfo(api);
        // Only MME host APIs become devices; every other host API is skipped.
        if (!info || info->type != paMME)
            continue;
        CStringEx deviceId;
        // Ids follow the map size, so the first MME host API is "0".
        deviceId.Format("%d", static_cast<int>(devices.size()));
        WinsoundDevice& device = devices[deviceId];
        device.ID = deviceId;
        device.hostApi = api;
        device.defaultInput = info->defaultInputDevice;
        device.defaultOutput = info->defaultOutputDevice;
        if (device.defaultInput != paNoDevice) {
            // If PortAudio returns no info, the name, channel count and latencies keep their
            // defaults.
            if (const PaDeviceInfo* in = Pa_GetDeviceInfo(device.defaultInput)) {
                device.inputName = in->name ? in->name : "";
                device.maxInputChannels = in->maxInputChannels;
                device.lowInputLatency = in->defaultLowInputLatency;
                device.highInputLatency = in->defaultHighInputLatency;
            }
            // Rates are probed at the device's full input channel count.
            device.inputParameters = Parameters(device.defaultInput, device.maxInputChannels);
            device.inputRates = ProbeRates(&device.inputParameters, nullptr);
        }
        if (device.defaultOutput != paNoDevice) {
            if (const PaDeviceInfo* out = Pa_GetDeviceInfo(device.defaultOutput)) {
                device.outputName = out->name ? out->name : "";
                device.maxOutputChannels = out->maxOutputChannels;
                device.lowOutputLatency = out->defaultLowOutputLatency;
                device.highOutputLatency = out->defaultHighOutputLatency;
            }
            device.outputParameters = Parameters(device.defaultOutput, device.maxOutputChannels);
            device.outputRates = ProbeRates(nullptr, &device.outputParameters);
        }
    }
    return !devices.empty();
}

WinsoundDevice& DaqWinsound::device(const CStringEx& deviceId)
{
    return ValidateTracker(devices, deviceId);
}

void DaqWinsound::GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor)
{
    const size_t n = devices.size();
    // constructors holds three slots per device. Index row is the input text and n+row the output
    // text, while the last n slots stay empty. For one device the list is
    // analoginput('winsound','0'), analogoutput('winsound','0'), "".
    std::vector<CStringEx> names, ids, constructors(3 * n);
    size_t row = 0;
    for (const auto& entry : devices) {
        const WinsoundDevice& d = entry.second;
        // A device with an empty input name is listed under its output name.
        names.push_back(d.inputName.empty() ? d.outputName : d.inputName);
        ids.push_back(d.ID);
        // A constructor text is given only when the matching Create call would succeed, since the
        // conditions are the same.
        if (d.defaultInput != paNoDevice && !d.inputRates.empty())
            constructors[row].Format("analoginput('%s','%s')", name.c_str(), d.ID.c_str());
        if (d.defaultOutput != paNoDevice && !d.outputRates.empty())
            constructors[n + row].Format("analogoutput('%s','%s')", name.c_str(), d.ID.c_str());
        ++row;
    }
    boards.clear();
    boards.emplace_back("AdaptorName", name);
    boards.emplace_back("BoardNames", names, n, 1);
    boards.emplace_back("InstalledBoardIds", ids, n, 1);
    boards.emplace_back("ObjectConstructorName", constructors, n, 3);
    ListAdaptor(adaptor, id, vendor, version, active());
}

void DaqWinsound::GetAIInfo(const CStringEx& deviceId, uint64_t, std::vector<Property>& info)
{
    const WinsoundDevice& d = device(deviceId);
    info.clear();
    info.emplace_back("AdaptorName", name);
    info.emplace_back("Bits", 16.0);
    info.push_back(Cell("Coupling", "AC Coupled"));
    info.emplace_back("DeviceName", d.inputName);
    info.emplace_back("DifferentialIDs", std::vector<double>{}, 0, 0);
    info.emplace_back("Gains", std::vector<double>{}, 0, 0);
    info.emplace_back("ID", d.ID);
    info.emplace_back("InputRanges", std::vector<double>{-1, 1}, 1, 2);
    // The last probed rate is the highest, and the value is 0 when the input accepted none.
    info.emplace_back("MaxSampleRate", LastOf(d.inputRates));
    info.emplace_back("MinSampleRate", FirstOf(d.inputRates));
    info.emplace_back("NativeDataType", "float");
    info.push_back(Cell("Polarity", "Bipolar"));
    info.emplace_back("SampleType", "SimultaneousSample");
    // Input channel ids are one-based, from 1 to maxInputChannels.
    info.push_back(Numbers("SingleEndedIDs", Count(d.maxInputChannels)));
    info.emplace_back("SubsystemType", "AnalogInput");
    info.emplace_back("TotalChannels", double(d.maxInputChannels));
    info.emplace_back("VendorDriverDiscription", description);
    info.emplace_back("VendorDriverVersion", version);
    info.emplace_back("DefaultLowInputLatency", d.lowInputLatency);
    info.emplace_back("DefaultHighInputLatency", d.highInputLatency);
}

void DaqWinsound::GetAOInfo(const CStringEx& deviceId, uint64_t, std::vector<Property>& info)
{
    const WinsoundDevice& d = device(deviceId);
    info.clear();
    info.emplace_back("AdaptorName", name);
    info.emplace_back("Bits", 16.0);
    info.push_back(Numbers("ChannelIDs", Count(d.maxOutputChannels)));
    info.push_back(Cell("Coupling", "AC Coupled"));
    info.emplace_back("DeviceName", d.outputName);
    info.emplace_back("ID", d.ID);
    info.emplace_back("MaxSampleRate", LastOf(d.outputRates));
    info.emplace_back("MinSampleRate", FirstOf(d.outputRates));
    info.emplace_back("NativeDataType", "float");
    info.emplace_back("OutputRanges", std::vector<double>{-1, 1}, 1, 2);
    info.push_back(Cell("Polarity", "Bipolar"));
    info.emplace_back("SampleType", "SimultaneousSample");
    info.emplace_back("SubsystemType", "AnalogOutput");
    info.emplace_back("TotalChannels", double(d.maxOutputChannels));
    info.emplace_back("VendorDriverDiscription", description);
    info.emplace_back("VendorDriverVersion", version);
    info.emplace_back("DefaultLowOutputLatency", d.lowOutputLatency);
    info.emplace_back("DefaultHighOutputLatency", d.highOutputLatency);
}

bool DaqWinsound::CreateAITask(const CStringEx& deviceId, uint64_t taskNumber)
{
    WinsoundDevice& d = device(deviceId);
    // With no default input, or no accepted rate, no task is made and the caller sees false.
    if (d.defaultInput == paNoDevice || d.inputRates.empty())
        return false;
    // The task keeps &d, which stays valid while the record remains in the map.
    CreateTaskOnce(d.aiTasks, taskNumber, [&] { return std::make_unique<WS_AITask>(&d, taskNumber); });
    return true;
}

bool DaqWinsound::CreateAOTask(const CStringEx& deviceId, uint64_t taskNumber)
{
    WinsoundDevice& d = device(deviceId);
    if (d.defaultOutput == paNoDevice || d.outputRates.empty())
        return false;
    // Output tasks live in aoTasks, apart from input tasks, so one number can name both an AI and
    // an AO task.
    CreateTaskOnce(d.aoTasks, taskNumber, [&] { return std::make_unique<WS_AOTask>(&d, taskNumber); });
    return true;
}

void DaqWinsound::DeleteAITask(const CStringEx& deviceId, uint64_t taskNumber)
{
    device(deviceId).aiTasks.erase(taskNumber);
}

void DaqWinsound::DeleteAOTask(const CStringEx& deviceId, uint64_t taskNumber)
{
    device(deviceId).aoTasks.erase(taskNumber);
}

AITask* DaqWinsound::GetAITask(const CStringEx& deviceId, uint64_t taskNumber)
{
    return FindAITask(device(deviceId).aiTasks, deviceId, taskNumber);
}

AOTask* DaqWinsound::GetAOTask(const CStringEx& deviceId, uint64_t taskNumber)
{
    auto& tasks = device(deviceId).aoTasks;
    auto task = tasks.find(taskNumber);
    // A missing AO task raises daq_error with the device id and task number in the message.
    if (task == tasks.end())
        throw daq_error("Failure to find the requested AO task: %s Task%d", deviceId.c_str(),
                        static_cast<int>(taskNumber));
    return task->second.get();
}
