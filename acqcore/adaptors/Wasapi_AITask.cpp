#include "Wasapi_AITask.h"

#include <avrt.h>

#include <cmath>
#include <cstring>

#include "SoundTaskTexts.h"
#include "Truncation.h"
#include "daq_error.h"

using namespace acqcore_numbers;

namespace {

// How a sample of the current format becomes a float.
enum class SampleKind { Int16, Int24, Float32, Int32, Other };

SampleKind KindOf(const WAVEFORMATEXTENSIBLE& format, bool floatSamples)
{
    switch (format.Format.wBitsPerSample) {
    case 16: return SampleKind::Int16;
    case 24: return SampleKind::Int24;
    case 32: return floatSamples ? SampleKind::Float32 : SampleKind::Int32;
    default: return SampleKind::Other;
    }
}

float Convert(const BYTE* p, SampleKind kind)
{
    switch (kind) {
    case SampleKind::Int16: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return float(v / 32768.0);
    }
    case SampleKind::Int24: {
        const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
        return float(v / 2147483648.0);
    }
    case SampleKind::Float32: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case SampleKind::Int32: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return float(v / 2147483648.0);
    }
    default: return 0.0f;
    }
}

} // namespace

Wasapi_AITask::Wasapi_AITask(WasapiDevice* device, uint64_t taskNumber)
    : TriggerEngine<float>(taskNumber), device_(device)
{
    create_properties();
    shutdown_.reset(CreateEventExW(nullptr, nullptr, 0, EVENT_MODIFY_STATE | SYNCHRONIZE));
    if (!shutdown_)
        throw daq_error("Wasapi_AITask, Failed to create hShutdown_!");
    samplesReady_.reset(CreateEventExW(nullptr, nullptr, 0, EVENT_MODIFY_STATE | SYNCHRONIZE));
    if (!samplesReady_)
        throw daq_error("Wasapi_AITask, Failed to create hAudioSamplesReady_!");
    Microsoft::WRL::ComPtr<IMMDeviceEnumerator> enumerator;
    check("Wasapi_AITask, CoCreateInstance()",
          CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&enumerator)));
    check("Wasapi_AITask, pEnumerator->GetDevice", enumerator->GetDevice(device_->endpointId.c_str(), &endpoint_));
    create_rate(48000);
}

Wasapi_AITask::~Wasapi_AITask()
{
    stop();
    halt_device();
}

// The first entry whose rate reaches the one asked for, else the highest
// below it (the first of equals).
size_t Wasapi_AITask::entry_for_rate(double rate) const
{
    const uint64_t asked = std::isnan(rate) || rate < 0 ? 0 : rate > 4294967295.0 ? 4294967295u : uint64_t(rate);
    const std::vector<WasapiFormat>& formats = device_->formats;
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].format.Format.nSamplesPerSec >= asked)
            return i;
    size_t best = 0;
    for (size_t i = 1; i < formats.size(); ++i)
        if (formats[i].format.Format.nSamplesPerSec > formats[best].format.Format.nSamplesPerSec)
            best = i;
    return best;
}

void Wasapi_AITask::adjust_property(const CStringEx& name, Property& value, std::string&)
{
    if (name == "SampleRate") {
        if (device_->formats.empty())
            throw std::out_of_range(kInvalidSubscript);
        const size_t index = entry_for_rate(value.scalar());
        store_property("Format", Property("Format", double(index + 1)));
        const double rate = device_->formats[index].format.Format.nSamplesPerSec;
        if (value.numbers.empty())
            value = Property("SampleRate", rate);
        else
            value.numbers[0] = rate;
        select_format(index);
    } else if (name == "Format") {
        const double asked = value.scalar();
        const uint64_t n = asked >= 1 && asked < 1e18 ? uint64_t(asked) : 0;
        if (n == 0 || n > device_->formats.size())
            throw daq_error("Format number is out of range.");
        store_property("SampleRate", Property("SampleRate", double(device_->formats[n - 1].format.Format.nSamplesPerSec)));
        select_format(size_t(n - 1));
    }
}

void Wasapi_AITask::select_format(size_t index)
{
    // A run that ended by itself leaves its thread stopping the client; the
    // thread must be gone before the format and the client it uses are.
    halt_device();
    current_ = device_->formats[index];
    floatSamples_ = IsFloatFormat(current_.format);
    init_capture();
}

void Wasapi_AITask::init_capture()
{
    capture_.Reset();
    client_.Reset();
    WAVEFORMATEX* format = &current_.format.Format;
    check("Wasapi_AITask, pDevice_->Activate",
          endpoint_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client_.GetAddressOf())));
    HRESULT hr;
    if (!current_.exclusive) {
        hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, current_.period, 0, format,
                                 nullptr);
    } else {
        REFERENCE_TIME duration = 10 * current_.period;
        hr = client_->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, duration, duration,
                                 format, nullptr);
        if (hr == AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED) {
            // The device wants a whole number of its own frames: ask again
            // with the aligned duration, on a new client (a client is
            // initialised once).
            UINT32 frames = 0;
            check("Wasapi_AITask, pAudioClient->GetBufferSize", client_->GetBufferSize(&frames));
            duration = REFERENCE_TIME(frames * 10000000.0 / format->nSamplesPerSec + 0.5);
            client_.Reset();
            check("Wasapi_AITask, pDevice->Activate",
                  endpoint_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                      reinterpret_cast<void**>(client_.GetAddressOf())));
            hr = client_->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, duration, duration,
                                     format, nullptr);
        }
    }
    check("Wasapi_AITask, pAudioClient_->Initialize", hr);
    check("Wasapi_AITask, pAudioClient_->SetEventHandle", client_->SetEventHandle(samplesReady_.get()));
    check("Wasapi_AITask, pAudioClient_->GetService",
          client_->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(capture_.GetAddressOf())));
    REFERENCE_TIME latency = 0;
    check("Wasapi_AITask, pAudioClient_->GetStreamLatency", client_->GetStreamLatency(&latency));
    // A driver that reports no latency still gets a wait, not a busy loop.
    const double ms = std::floor(latency / 10000.0 + 0.5);
    timeout_ = DWORD(std::max(1.0, std::min(2.0 * ms, 60000.0)));
}

int Wasapi_AITask::device_channels()
{
    return current_.format.Format.nChannels;
}

// The format may have changed since the channels were added.
void Wasapi_AITask::check_start()
{
    const int channels = device_channels();
    StateGuard guard(state_);
    for (int id : ids)
        if (id >= channels)
            throw daq_error(kChannelOutOfRange, id + 1, channels);
}

void Wasapi_AITask::open_device()
{
    if (!client_)
        throw daq_error("Wasapi_AITask::start, no audio client");
}

void Wasapi_AITask::arm_device()
{
    captureFailed_ = false;
    thread_ = std::thread([this] { capture(); });
}

void Wasapi_AITask::trigger(size_t offset)
{
    std::lock_guard<CriticalSection> guard(clientLock_);
    TriggerEngine<float>::trigger(offset);
}

void Wasapi_AITask::start_device(DeviceStep step)
{
    std::lock_guard<CriticalSection> guard(clientLock_);
    HRESULT hr = client_->Start();
    if (hr == AUDCLNT_E_NOT_STOPPED && step == DeviceStep::AtTrigger) {
        // A Manual task triggered inside a stretch, which the trigger begins
        // again: what the endpoint holds was captured before the trigger,
        // and the stretch begins with what comes after it.
        halt_for_trigger();
        hr = client_->Start();
    }
    check(step == DeviceStep::AtStart ? "Wasapi_AITask::start, pAudioClient_->Start"
                                      : "Wasapi_AITask::trigger, pAudioClient_->Start",
          hr);
}

void Wasapi_AITask::halt_device()
{
    if (thread_.joinable()) {
        SetEvent(shutdown_.get());
        thread_.join();
        // A thread that had ended by itself left the signal unseen; the
        // next capture thread must not take it for its own.
        ResetEvent(shutdown_.get());
    }
    if (client_) {
        client_->Stop();
        // A stopped client keeps the packets it captured and hands them out
        // first when it starts again; they are no part of the next run.
        client_->Reset();
    }
}

void Wasapi_AITask::capture()
{
    DWORD taskIndex = 0;
    HANDLE mmcss = AvSetMmThreadCharacteristicsW(L"Pro Audio", &taskIndex);
    if (mmcss) {
        const HANDLE events[] = {shutdown_.get(), samplesReady_.get()};
        try {
            while (WaitForMultipleObjects(2, events, FALSE, timeout_) != WAIT_OBJECT_0)
                if (!drain())
                    break;
        } catch (...) {
            // Kept from the caller: the task runs on without data until it
            // is stopped.
            captureFailed_ = true;
        }
        AvRevertMmThreadCharacteristics(mmcss);
    } else {
        captureFailed_ = true;
    }
    client_->Stop();
    ResetEvent(shutdown_.get());
    ResetEvent(samplesReady_.get());
}

// Every packet that is pending, each analysed on its own: taking one per
// wake would let a backlog grow until the endpoint drops samples. False
// when the task has finished.
bool Wasapi_AITask::drain()
{
    for (;;) {
        // Taken anew for each packet, so a waiting trigger gets in between.
        std::lock_guard<CriticalSection> guard(clientLock_);
        UINT32 next = 0;
        check("Wasapi_AITask::fetch_data, pCaptureClient_->GetNextPacketSize", capture_->GetNextPacketSize(&next));
        if (next == 0)
            return true;
        bool empty = false;
        const size_t frames = fetch_data(empty);
        if (empty)
            return true;
        if (frames == 0)
            continue; // released unstored: the task is stopping
        switch (analyze_samples(frames)) {
        case BlockVerdict::Continue:
            break;
        case BlockVerdict::Finished:
            check("Wasapi_AITask::stop, pAudioClient_->Stop", client_->Stop());
            return false;
        case BlockVerdict::HaltUntilTrigger:
            // What is still pending was captured before the next trigger,
            // whose stretch begins with what comes after it.
            halt_for_trigger();
            return true;
        }
    }
}

void Wasapi_AITask::halt_for_trigger()
{
    check("Wasapi_AITask::trigger, pAudioClient_->Stop", client_->Stop());
    check("Wasapi_AITask::trigger, pAudioClient_->Reset", client_->Reset());
}

size_t Wasapi_AITask::fetch_data(bool& empty)
{
    BYTE* data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    const HRESULT hr = check("Wasapi_AITask::fetch_data, pCaptureClient_->GetBuffer",
                             capture_->GetBuffer(&data, &frames, &flags, nullptr, nullptr));
    // An empty buffer hands out no packet, and so none is released.
    empty = hr == AUDCLNT_S_BUFFER_EMPTY || frames == 0;
    if (empty)
        return 0;
    bool stored = false;
    if (accepting()) {
        const size_t align = current_.format.Format.nBlockAlign;
        const size_t bytes = current_.format.Format.wBitsPerSample / 8;
        const SampleKind kind = (flags & AUDCLNT_BUFFERFLAGS_SILENT) ? SampleKind::Other : KindOf(current_.format, floatSamples_);
        try {
            store(frames, [&](size_t frame, int channel) { return Convert(data + frame * align + size_t(channel) * bytes, kind); });
            stored = true;
        } catch (const std::bad_alloc&) {
            // This packet only; it is released all the same.
        }
    }
    check("Wasapi_AITask::fetch_data, pCaptureClient_->ReleaseBuffer", capture_->ReleaseBuffer(frames));
    return stored ? frames : 0;
}
