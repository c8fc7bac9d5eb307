/*
 * Builds the wasapi adaptor's list of active capture endpoints once, at construction, and offers
 * them as analog-input devices. ReadEndpoint reads each endpoint's id, name, driver details, data
 * flow and formats. A record's formats list the exclusive formats from ProbeExclusiveFormats at
 * the minimum device period, followed by the shared mix format at the default period. Task calls
 * resolve the record with ValidateTracker, and GetAIInfo derives sample-rate limits from a task's
 * current format.
 */
#include "DaqWasapi.h"

#include <audioclient.h>
#include <functiondiscoverykeys_devpkey.h>
#include <mmdeviceapi.h>
#include <wrl/client.h>

#include <limits>

#include "DeviceRecords.h"
#include "SoundDeviceDrivers.h"
#include "Utf8.h"
#include "ValidateTracker.h"
#include "daq_error.h"

using Microsoft::WRL::ComPtr;

WasapiDevice::WasapiDevice() = default;
WasapiDevice::~WasapiDevice() = default;
WasapiDevice::WasapiDevice(WasapiDevice&&) noexcept = default;
WasapiDevice& WasapiDevice::operator=(WasapiDevice&&) noexcept = default;

bool IsFloatFormat(const WAVEFORMATEXTENSIBLE& format)
{
    // A plain float tag counts as float, and so does an extensible format whose SubFormat has that
    // first field; the bit depth is not looked at.
    return format.Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
           (format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.SubFormat.Data1 == 3);
}

std::string WasapiFormatText(const WasapiFormat& f)
{
    CStringEx type, text;
    if (IsFloatFormat(f.format))
        type = "Float";
    else
        type.Format("%d bits", int(f.format.Format.wBitsPerSample));
    // The period is a REFERENCE_TIME in 100-ns units, so dividing by 10000 and adding 0.5 gives
    // rounded milliseconds. For example, 2 channels, 24 bits, 48000 Hz and a period of 30000 give
    // "2 Ch, 24 bits, 48000 Hz, 3 ms"; a shared format adds ", Shared".
    text.Format("%d Ch, %s, %d Hz, %d ms%s", int(f.format.Format.nChannels), type.c_str(),
                int(f.format.Format.nSamplesPerSec), int(f.period / 10000.0 + 0.5), f.exclusive ? "" : ", Shared");
    return text;
}

namespace {

// The property key whose value ReadEndpoint reads as the endpoint's display name.
const PROPERTYKEY kFriendlyName = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

// Passed to SoundDeviceDrivers. The second argument is ignored, and only the text reaches the
// daq_error.
[[noreturn]] void Fail(const char* text, long)
{
    throw daq_error("%s", text);
}

// Any failing HRESULT becomes a daq_error that carries only the given text; the code itself is not
// included.
void Check(HRESULT hr, const char* text)
{
    if (FAILED(hr))
        throw daq_error("%s", text);
}

// One endpoint's record; throws when any step fails, and the endpoint is
// then left out.
WasapiDevice ReadEndpoint(IMMDeviceCollection* collection, UINT index, const SoundDeviceDrivers& drivers)
{
    WasapiDevice record;
    ComPtr<IMMDevice> device;
    Check(collection->Item(index, &device), "DaqWasapi::Init(), pDevices->Item");
    LPWSTR id = nullptr;
    Check(device->GetId(&id), "DaqWasapi::Init(), pDevice->GetId");
    record.endpointId = id;
    // The string that GetId allocated is freed right after the assignment.
    CoTaskMemFree(id);
    ComPtr<IPropertyStore> store;
    Check(device->OpenPropertyStore(STGM_READ, &store), "DaqWasapi::Init(), pDevice->OpenPropertyStore");
    PROPVARIANT name;
    PropVariantInit(&name);
    const HRESULT hr = store->GetValue(kFriendlyName, &name);
    if (SUCCEEDED(hr) && name.vt == VT_LPWSTR)
        record.DeviceName = pictor_detail::Utf8(name.pwszVal);
    // The PROPVARIANT is cleared before the failure check, so it is released even when Check
    // throws. A successful read that is not text leaves DeviceName as it was.
    PropVariantClear(&name);
    Check(hr, "DaqWasapi::Init(), propertyStore->GetValue");
    // This must follow the name read, because drivers are looked up by the device name.
    record.driver = drivers.lookup(record.DeviceName);
    ComPtr<IAudioClient> client;
    Check(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client.GetAddressOf())),
          "DaqWasapi::Init(), pDevice->Activate");
    REFERENCE_TIME defaultPeriod = 0, minimumPeriod = 0;
    Check(client->GetDevicePeriod(&defaultPeriod, &minimumPeriod), "DaqWasapi::Init(), pAudioClient->GetDevicePeriod");
    ComPtr<IMMEndpoint> endpoint;
    Check(device.As(&endpoint), "DaqWasapi::Init(), pDevice->QueryInterface");
    // Set beforehand so that flow has a value even if GetDataFlow writes nothing.
    EDataFlow flow = eCapture;
    Check(endpoint->GetDataFlow(&flow), "DaqWasapi::Init(), pEndpoint->GetDataFlow");
    record.dataFlow = flow;
    // Exclusive formats run at the device's minimum period.
    for (const WAVEFORMATEXTENSIBLE& format : ProbeExclusiveFormats(client.Get()))
        record.formats.push_back(WasapiFormat{format, minimumPeriod, true});
    WAVEFORMATEX* mix = nullptr;
    // A mix-format failure is not an error. The endpoint keeps only its exclusive formats, and
    // with none it is dropped by Init.
    if (SUCCEEDED(client->GetMixFormat(&mix)) && mix) {
        WasapiFormat shared;
        // Only an extensible mix format is copied in full. Otherwise just the WAVEFORMATEX part is
        // copied, and the rest of shared.format stays as constructed.
        std::memcpy(&shared.format, mix,
                    mix->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX));
        shared.period = defaultPeriod;
        shared.exclusive = false;
        record.formats.push_back(shared);
        CoTaskMemFree(mix);
    }
    return record;
}

} // namespace

DaqWasapi::DaqWasapi()
{
    virtualdevice_ = true;
    active_ = Init();
}

DaqWasapi::~DaqWasapi()
{
    // Every task ends its capture thread before the records go.
    for (auto& device : devices)
        device.second.tasks.clear();
    devices.clear();
}

bool DaqWasapi::Init()
{
    id = "wasapi";
    name = "wasapi";
    vendor = "Microsoft";
    description = "Windows Audio Session API";
    version = "Windows Audio Session API";
    // drivers gets Fail, so any error it reports comes out as a daq_error.
    const SoundDeviceDrivers drivers(Fail);
    ComPtr<IMMDeviceEnumerator> enumerator;
    // These three checks are not caught here. A failure throws out of the constructor, so no
    // adaptor object results.
    Check(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&enumerator)),
          "DaqWasapi::Init(), CoCreateInstance() failed!");
    ComPtr<IMMDeviceCollection> collection;
    Check(enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, &collection),
          "DaqWasapi::Init(), EnumAudioEndpoints() failed!");
    UINT count = 0;
    Check(collection->GetCount(&count), "DaqWasapi::Init(), GetCount() failed!");
    for (UINT i = 0; i < count; ++i) {
        WasapiDevice record;
        try {
            // A failure on one endpoint drops only that endpoint; the loop goes on with the next
            // index.
            record = ReadEndpoint(collection.Get(), i, drivers);
        } catch (const std::exception&) {
            continue; // this endpoint only
        }
        if (record.formats.empty())
            continue;
        // The id comes from the current map size, so ids stay dense. For example, if endpoint 1 of
        // 0, 1 and 2 fails, the others get "0" and "1".
        record.ID.Format("%d", static_cast<int>(devices.size()));
        // The key is copied before record is moved from.
        const CStringEx key = record.ID;
        devices.emplace(key, std::move(record));
    }
    return !devices.empty();
}

void DaqWasapi::GetBoardInfo(std::vector<Property>& boards, std::vector<Property>& adaptor)
{
    ListBoards(boards, name, devices, "analoginput");
    std::vector<CStringEx> formats;
    for (const auto& device : devices) {
        // Entry by entry: one formatted text holds at most 2047 characters,
        // and a device lists 91 formats.
        std::string all;
        // Each device's formats are joined into one text, each followed by ':', such as "2 Ch,
        // Float, 48000 Hz, 10 ms, Shared:".
        for (const WasapiFormat& format : device.second.formats)
            all += WasapiFormatText(format) + ":";
        formats.emplace_back(all);
    }
    boards.emplace_back("SupportedFormat", formats, 1, formats.size(), 4);
    ListAdaptor(adaptor, id, vendor, version, active());
}

void DaqWasapi::GetAIInfo(const CStringEx& deviceId, uint64_t taskNumber, std::vector<Property>& info)
{
    const WasapiDevice& d = ValidateTracker(devices, deviceId);
    auto task = d.tasks.find(taskNumber);
    // With no task of that number, info is left as the caller passed it, not cleared.
    if (task == d.tasks.end())
        return;
    const WasapiFormat& current = task->second->current_format();
    const int channels = current.format.Format.nChannels;
    // Only formats with the current channel count shape the rate limits. If none matches, Max
    // stays 0 and Min stays 2147483647.
    double highest = 0, lowest = 2147483647;
    std::vector<CStringEx> texts;
    for (const WasapiFormat& f : d.formats) {
        texts.emplace_back(WasapiFormatText(f));
        if (f.format.Format.nChannels != channels)
            continue;
        highest = std::max(highest, double(f.format.Format.nSamplesPerSec));
        lowest = std::min(lowest, double(f.format.Format.nSamplesPerSec));
    }
    std::vector<double> singleEnded;
    // Channel ids here are zero-based, 0 to channels-1.
    for (int c = 0; c < channels; ++c)
        singleEnded.push_back(c);
    const std::vector<double> selected = task->second->peek("Format").numbers;
    info.clear();
    info.emplace_back("AdaptorName", name);
    info.emplace_back("Bits", double(current.format.Format.wBitsPerSample));
    info.emplace_back("DeviceName", d.DeviceName);
    info.emplace_back("DifferentialIDs", std::vector<double>{}, 0, 0);
    info.emplace_back("Gains", std::vector<double>{}, 0, 0);
    info.emplace_back("ID", d.ID);
    info.emplace_back("InputRanges", std::vector<double>{-1, 1}, 1, 2);
    info.emplace_back("MaxSampleRate", highest);
    info.emplace_back("MinSampleRate", lowest);
    info.emplace_back("NativeDataType", "float");
    info.emplace_back("Polarity", std::vector<CStringEx>{"Bipolar"}, 1, 1);
    info.emplace_back("SampleType", "SimultaneousSample");
    info.emplace_back("SingleEndedIDs", singleEnded, 1, singleEnded.size());
    info.emplace_back("SubsystemType", "AnalogInput");
    info.emplace_back("TotalChannels", double(channels));
    info.emplace_back("VendorDriverDiscription", CStringEx(d.driver.description));
    info.emplace_back("VendorDriverVersion", CStringEx(d.driver.version));
    info.emplace_back("VendorDriverProvider", CStringEx(d.driver.provider));
    info.emplace_back("VendorDriverDate", CStringEx(d.driver.date));
    info.emplace_back("SupportedFormat", texts, texts.size(), 1);
    info.emplace_back("SelectedFormat",
                      selected.empty() ? std::numeric_limits<double>::quiet_NaN() : selected.front());
}

bool DaqWasapi::CreateAITask(const CStringEx& deviceId, uint64_t taskNumber)
{
    WasapiDevice& d = ValidateTracker(devices, deviceId);
    // Records not in capture flow get no task, and the caller sees false.
    if (d.dataFlow != eCapture)
        return false;
    // The task keeps a pointer to the record. That pointer stays valid because std::map elements
    // keep their addresses until they are erased.
    CreateTaskOnce(d.tasks, taskNumber, [&] { return std::make_unique<Wasapi_AITask>(&d, taskNumber); });
    return true;
}

void DaqWasapi::DeleteAITask(const CStringEx& deviceId, uint64_t taskNumber)
{
    ValidateTracker(devices, deviceId).tasks.erase(taskNumber);
}

AITask* DaqWasapi::GetAITask(const CStringEx& deviceId, uint64_t taskNumber)
{
    // FindAITask looks the number up in this record's tasks, with the device id given as well.
    return FindAITask(ValidateTracker(devices, deviceId).tasks, deviceId, taskNumber);
}
