#include "FakeAudioEndpoint.h"

#include "ComObject.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

const CLSID kDeviceEnumerator = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
const PROPERTYKEY kFriendlyName = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
const GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The endpoint's own mix format when it sets a sample rate, otherwise 2 channels at 48000 Hz, 32
// bits: 2 × 4 = 8 bytes a frame and 48000 × 8 = 384000 bytes a second.
WAVEFORMATEXTENSIBLE MixFormat(const FakeEndpoint& e) {
  if (e.mix.Format.nSamplesPerSec) return e.mix;
  WAVEFORMATEXTENSIBLE x = {};
  x.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  x.Format.nChannels = 2;
  x.Format.nSamplesPerSec = 48000;
  x.Format.wBitsPerSample = 32;
  x.Format.nBlockAlign = 8;
  x.Format.nAvgBytesPerSec = 48000 * 8;
  x.Format.cbSize = 22;
  x.Samples.wValidBitsPerSample = 32;
  x.dwChannelMask = 3;
  x.SubFormat = kSubtypeFloat;
  return x;
}

// One property, the endpoint's name under kFriendlyName.
class PropertyStore : public Com<IPropertyStore> {
public:
  explicit PropertyStore(std::wstring name) : name_(std::move(name)) {}
  HRESULT STDMETHODCALLTYPE GetCount(DWORD* n) override {
    *n = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAt(DWORD i, PROPERTYKEY* key) override {
    if (i != 0) return E_INVALIDARG;
    *key = kFriendlyName;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
    PropVariantInit(value);
    // Any other key leaves the value as PropVariantInit made it and still returns S_OK.
    if (!IsEqualGUID(key.fmtid, kFriendlyName.fmtid) || key.pid != kFriendlyName.pid) return S_OK;
    // The copy includes the terminating null, in memory from CoTaskMemAlloc as COM callers expect
    // to free.
    size_t bytes = (name_.size() + 1) * sizeof(wchar_t);
    value->vt = VT_LPWSTR;
    value->pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    std::memcpy(value->pwszVal, name_.c_str(), bytes);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Commit() override { return S_OK; }

private:
  std::wstring name_;
};

// One object answers IAudioClient and, through GetService, whichever of the render or capture
// interfaces the endpoint's flow allows.
class AudioClient : public Com<IAudioClient, IAudioRenderClient, IAudioCaptureClient> {
public:
  explicit AudioClient(const FakeEndpoint& e) : e_(e), record_(e.record) {}
  ~AudioClient() override {
    // calls_ is above zero only while Stop runs, so a release from another thread during Stop is
    // counted and then waits for it.
    if (calls_ > 0) {
      // Released while another thread is still inside one of its calls:
      // recorded, and the object outlives that call.
      {
        std::lock_guard<std::mutex> hold(record_->lock);
        ++record_->releasedInUse;
      }
      while (calls_ > 0) Sleep(1);
    }
    // halt stops the pacer before the object goes; the exclusive count is given back only if this
    // client took it.
    halt();
    std::lock_guard<std::mutex> hold(record_->lock);
    if (exclusive_) --record_->exclusiveClients;
  }

  // IAudioClient
  HRESULT STDMETHODCALLTYPE Initialize(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME duration,
                                       REFERENCE_TIME periodicity, const WAVEFORMATEX* format,
                                       LPCGUID) override {
    if (initialized_) return AUDCLNT_E_ALREADY_INITIALIZED;
    if (!format) return E_POINTER;
    {
      std::lock_guard<std::mutex> hold(record_->lock);
      // Counted for every call that passes the two checks above, including ones refusal turns
      // down.
      ++record_->initializeCalls;
    }
    const HRESULT refused = refusal(mode, flags, duration, periodicity, format);
    if (refused != S_OK) return refused;
    format_ = {};
    std::memcpy(&format_, format,
                format->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX));
    period_ = periodicity > 0 ? periodicity : e_.defaultPeriod;
    if (duration <= 0) duration = e_.defaultPeriod;
    // The buffer is bufferFrames when set, otherwise the duration in 100 ns units times the rate,
    // rounded: 100000 (10 ms) at 48000 Hz gives 480 frames. The period in frames is found the same
    // way.
    frames_ = e_.bufferFrames ? e_.bufferFrames
                              : UINT32(double(duration) * format->nSamplesPerSec / 1e7 + 0.5);
    buffer_.assign(size_t(frames_) * format->nBlockAlign, 0);
    periodFrames_ = UINT32(double(period_) * format->nSamplesPerSec / 1e7 + 0.5);
    std::lock_guard<std::mutex> hold(record_->lock);
    // Only a successful Initialize sets the mode, event flag and format in the Record; the last
    // one wins.
    record_->initializations.push_back({S_OK, duration});
    record_->exclusive = mode == AUDCLNT_SHAREMODE_EXCLUSIVE;
    record_->eventDriven = (flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK) != 0;
    record_->format = format_;
    initialized_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBufferSize(UINT32* frames) override {
    // After a misaligned refusal this answers even before initialization, giving the size the
    // refusal chose, so the caller can retry with a duration that matches it.
    if (!initialized_ && misalignedFrames_) {
      *frames = misalignedFrames_;  // the size a misaligned Initialize asks for
      return S_OK;
    }
    if (!initialized_) return AUDCLNT_E_NOT_INITIALIZED;
    *frames = frames_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStreamLatency(REFERENCE_TIME* latency) override {
    *latency = e_.latency >= 0 ? e_.latency : period_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentPadding(UINT32* padding) override {
    // Under the lock because the pacer thread lowers the padding.
    std::lock_guard<std::mutex> hold(record_->lock);
    *padding = padding_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsFormatSupported(AUDCLNT_SHAREMODE mode, const WAVEFORMATEX* format,
                                              WAVEFORMATEX** closest) override {
    if (closest) *closest = nullptr;
    if (!format) return E_POINTER;
    // Exclusive mode checks the accepted list; shared mode compares only rate and channel count
    // with the mix format, ignoring tag and bits. closest is never filled.
    if (mode == AUDCLNT_SHAREMODE_EXCLUSIVE) return accepts(format) ? S_OK : AUDCLNT_E_UNSUPPORTED_FORMAT;
    WAVEFORMATEXTENSIBLE mix = MixFormat(e_);
    return format->nSamplesPerSec == mix.Format.nSamplesPerSec && format->nChannels == mix.Format.nChannels
               ? S_OK
               : AUDCLNT_E_UNSUPPORTED_FORMAT;
  }
  HRESULT STDMETHODCALLTYPE GetMixFormat(WAVEFORMATEX** format) override {
    // noMixFormat makes this fail with AUDCLNT_E_DEVICE_INVALIDATED.
    if (e_.noMixFormat) return AUDCLNT_E_DEVICE_INVALIDATED;
    auto* out = static_cast<WAVEFORMATEXTENSIBLE*>(CoTaskMemAlloc(sizeof(WAVEFORMATEXTENSIBLE)));
    *out = MixFormat(e_);
    *format = &out->Format;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDevicePeriod(REFERENCE_TIME* def, REFERENCE_TIME* min) override {
    if (def) *def = e_.defaultPeriod;
    if (min) *min = e_.minimumPeriod;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Start() override {
    if (!initialized_) return AUDCLNT_E_NOT_INITIALIZED;
    if (running_) return AUDCLNT_E_NOT_STOPPED;
    running_ = true;
    {
      std::lock_guard<std::mutex> hold(record_->lock);
      record_->started = record_->streaming = true;
    }
    // The pacer reads running_, set just above, so it must be true before the thread starts.
    pacer_ = std::thread([this] { pace(); });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    // Counted so the destructor on another thread waits; stopMs widens the window for tests.
    // Stopping a stopped client still returns S_OK, as halt does nothing then.
    ++calls_;
    if (e_.stopMs) Sleep(e_.stopMs);
    halt();
    --calls_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    // Refused while running or while a capture packet is held. Each due packet dropped takes a
    // scripted packet or advances the generator, as a read would.
    if (running_) return AUDCLNT_E_NOT_STOPPED;
    std::lock_guard<std::mutex> hold(record_->lock);
    if (holding_) return AUDCLNT_E_BUFFER_OPERATION_PENDING;
    padding_ = 0;  // what was not played is dropped
    // So is what was captured and not taken.
    while (due_ > 0 && nextPacket()) --due_;
    due_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetEventHandle(HANDLE event) override {
    event_ = event;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetService(REFIID iid, void** out) override {
    if (!initialized_) return AUDCLNT_E_NOT_INITIALIZED;
    // Both services are this same object, reached by QueryInterface.
    if (IsEqualIID(iid, __uuidof(IAudioRenderClient)) && e_.flow == eRender) return QueryInterface(iid, out);
    if (IsEqualIID(iid, __uuidof(IAudioCaptureClient)) && e_.flow == eCapture) return QueryInterface(iid, out);
    return E_NOINTERFACE;
  }

  // IAudioRenderClient
  HRESULT STDMETHODCALLTYPE GetBuffer(UINT32 frames, BYTE** data) override {
    std::lock_guard<std::mutex> hold(record_->lock);
    // Every call is counted; the call whose number equals failGetBufferAt returns
    // getBufferFailure. Then a request larger than the free space is refused: with 480 frames and
    // 300 pending, up to 180 pass. The data pointer is always the buffer's start.
    if (++record_->getBufferCalls == record_->failGetBufferAt) return record_->getBufferFailure;
    if (frames > frames_ - padding_) return AUDCLNT_E_BUFFER_TOO_LARGE;
    *data = buffer_.data();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32 frames, DWORD flags) override {
    size_t bytes = size_t(frames) * format_.Format.nBlockAlign;
    // Each accepted release is logged with its flags, the running state and the QPC time; silent
    // releases add zeros to rendered, others add the buffer's bytes. Padding grows only in shared
    // mode.
    if (bytes > buffer_.size()) return AUDCLNT_E_INVALID_SIZE;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    std::lock_guard<std::mutex> hold(record_->lock);
    record_->releases.push_back({frames, flags, running_, now.QuadPart});
    if (!exclusive_) padding_ += frames;
    if (flags & AUDCLNT_BUFFERFLAGS_SILENT)
      record_->rendered.insert(record_->rendered.end(), bytes, 0);
    else
      record_->rendered.insert(record_->rendered.end(), buffer_.begin(), buffer_.begin() + bytes);
    return S_OK;
  }

  // IAudioCaptureClient: the packets that fell due, scripted ones first,
  // then generated ones.
  HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** data, UINT32* frames, DWORD* flags, UINT64* position,
                                      UINT64* qpc) override {
    std::lock_guard<std::mutex> hold(record_->lock);
    *frames = 0;
    // Once failGetBufferAfter packets have been taken this fails every time; a negative value
    // never fails.
    if (e_.failGetBufferAfter >= 0 && record_->taken >= uint64_t(e_.failGetBufferAfter))
      return AUDCLNT_E_DEVICE_INVALIDATED;
    // mostPending keeps the largest number of due packets seen when one is taken; position is the
    // count of frames delivered before this packet, and qpc is always 0.
    if (due_ == 0 || !nextPacket()) return AUDCLNT_S_BUFFER_EMPTY;
    record_->mostPending = std::max(record_->mostPending, UINT32(due_));
    --due_;
    ++record_->taken;
    holding_ = true;
    *data = held_.data();
    *frames = UINT32(held_.size() / format_.Format.nBlockAlign);
    if (flags) *flags = heldFlags_;
    if (position) *position = delivered_;
    if (qpc) *qpc = 0;
    delivered_ += *frames;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReleaseBuffer(UINT32) override {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    std::unique_lock<std::mutex> hold(record_->lock);
    // A release without a held packet is counted as stray and still returns S_OK.
    if (!holding_) {
      ++record_->strayReleases;
      return S_OK;
    }
    holding_ = false;
    record_->releaseTimes.push_back(now.QuadPart);
    // When the taken count equals pauseAfterRelease, the caller blocks until resume(); the wait
    // gives up the lock, so the pacer keeps adding due packets, which shows how far the reader
    // falls behind.
    if (e_.pauseAfterRelease != 0 && record_->taken == e_.pauseAfterRelease) {
      // The endpoint runs on (the pacer takes the record's lock) while the
      // caller waits here.
      record_->pausing = true;
      record_->pauseChanged.notify_all();
      record_->pauseChanged.wait(hold, [this] { return record_->resumed; });
      record_->pausing = false;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNextPacketSize(UINT32* frames) override {
    std::lock_guard<std::mutex> hold(record_->lock);
    *frames = 0;
    // 0 when nothing is due; otherwise the next scripted packet's frame count, or generatedFrames
    // when a generator is set.
    if (due_ == 0) return S_OK;
    if (!record_->packets.empty())
      *frames = UINT32(record_->packets.front().size() / format_.Format.nBlockAlign);
    else if (e_.generator)
      *frames = e_.generatedFrames;
    return S_OK;
  }

private:
  bool accepts(const WAVEFORMATEX* f) const {
    WORD tag = f->wFormatTag;
    // An extensible format must carry kSubtypePcm, and its tag must still appear in an accepted
    // entry with matching channels, bits and rate.
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
      auto* x = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(f);
      if (!IsEqualGUID(x->SubFormat, kSubtypePcm)) return false;
    }
    for (const FakeEndpoint::Accepted& a : e_.accepted)
      if (a.tag == tag && a.channels == f->nChannels && a.bits == f->wBitsPerSample && a.rate == f->nSamplesPerSec)
        return true;
    return false;
  }
  // Why an Initialize is refused, or S_OK; a refusal is recorded.
  HRESULT refusal(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME duration, REFERENCE_TIME periodicity,
                  const WAVEFORMATEX* format) {
    HRESULT hr = S_OK;
    // Format and event checks need no lock; an event-driven exclusive stream needs duration equal
    // to periodicity.
    if (mode == AUDCLNT_SHAREMODE_EXCLUSIVE) {
      if (!accepts(format))
        hr = AUDCLNT_E_UNSUPPORTED_FORMAT;
      else if ((flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK) && duration != periodicity)
        hr = E_INVALIDARG;
    }
    std::lock_guard<std::mutex> hold(record_->lock);
    if (hr == S_OK && mode == AUDCLNT_SHAREMODE_EXCLUSIVE) {
      if (record_->exclusiveClients > 0) {
        hr = AUDCLNT_E_DEVICE_IN_USE;  // one exclusive stream per device, as on Windows
      } else if (e_.misalignOnce && !record_->misaligned) {
        record_->misaligned = true;
        misalignedFrames_ = e_.alignedFrames ? e_.alignedFrames : 512;
        hr = AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED;
      } else {
        ++record_->exclusiveClients;
        exclusive_ = true;
      }
    }
    // Refusals go into initializations with their code; successes are added by Initialize.
    if (hr != S_OK) record_->initializations.push_back({hr, duration});
    return hr;
  }
  void pace() {
    // Ticks are measured from start with the performance counter, so a late Sleep does not push
    // later ticks back: with a 10 ms period, tick k falls 10k ms after start.
    const double periodSeconds = double(period_) / 1e7;
    LARGE_INTEGER f, start, now;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&start);
    for (uint64_t tick = 1; running_; ++tick) {
      for (;;) {
        QueryPerformanceCounter(&now);
        double elapsed = double(now.QuadPart - start.QuadPart) / double(f.QuadPart);
        if (elapsed >= tick * periodSeconds || !running_) break;
        Sleep(1);
      }
      {
        LARGE_INTEGER due;
        QueryPerformanceCounter(&due);
        std::lock_guard<std::mutex> hold(record_->lock);
        // Each tick makes packetsPerEvent packets due with one time each, and plays one period of
        // padding without going below zero.
        due_ += e_.packetsPerEvent;
        padding_ -= std::min(padding_, periodFrames_);
        for (UINT32 k = 0; k < e_.packetsPerEvent; ++k) record_->dueTimes.push_back(due.QuadPart);
      }
      if (event_) SetEvent(event_);
    }
  }
  void halt() {
    // The exchange lets only one caller of Stop or the destructor join the pacer.
    if (!running_.exchange(false)) return;
    pacer_.join();
    std::lock_guard<std::mutex> hold(record_->lock);
    record_->streaming = false;
  }
  // Takes the next packet into held_ (the record's lock is held): a
  // scripted one, else a generated one; false when there is none.
  bool nextPacket() {
    if (!record_->packets.empty()) {
      held_ = std::move(record_->packets.front());
      record_->packets.pop_front();
      // Flags pair with scripted packets in order; when packetFlags runs out a packet gets flags
      // 0.
      heldFlags_ = 0;
      if (!record_->packetFlags.empty()) {
        heldFlags_ = record_->packetFlags.front();
        record_->packetFlags.pop_front();
      }
      return true;
    }
    if (!e_.generator || e_.generatedFrames == 0) return false;
    held_.assign(size_t(e_.generatedFrames) * format_.Format.nBlockAlign, 0);
    // generated_ is the frames generated so far, so the generator's signal runs on across packets.
    e_.generator(generated_, e_.generatedFrames, format_.Format, held_.data());
    generated_ += e_.generatedFrames;
    heldFlags_ = 0;
    return true;
  }

  FakeEndpoint e_;
  std::shared_ptr<FakeEndpoint::Record> record_;
  bool initialized_ = false;
  WAVEFORMATEXTENSIBLE format_ = {};
  REFERENCE_TIME period_ = 0;
  UINT32 frames_ = 0;
  std::vector<uint8_t> buffer_;
  std::vector<uint8_t> held_;
  HANDLE event_ = nullptr;
  std::atomic<bool> running_{false};
  std::thread pacer_;
  // Packets fallen due and not taken; raised by the pacer, lowered by reads and Reset, always
  // under the Record's lock.
  uint64_t due_ = 0;
  UINT64 delivered_ = 0;
  DWORD heldFlags_ = 0;
  bool holding_ = false;
  uint64_t generated_ = 0;
  bool exclusive_ = false;
  // Raised only by Stop.
  std::atomic<int> calls_{0};    // calls under way that outlast their caller's hold
  UINT32 misalignedFrames_ = 0;  // nonzero: refused as not aligned, GetBufferSize answers it
  UINT32 padding_ = 0;           // shared render: frames not played yet
  UINT32 periodFrames_ = 0;
};

class Device : public Com<IMMDevice, IMMEndpoint> {
public:
  explicit Device(const FakeEndpoint& e) : e_(e) {}
  HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** out) override {
    // failActivate makes every Activate fail; each successful one makes a new AudioClient with its
    // own state.
    if (e_.failActivate) return E_FAIL;
    if (!IsEqualIID(iid, __uuidof(IAudioClient))) return E_NOINTERFACE;
    return Hand(new AudioClient(e_), iid, out);
  }
  HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore** store) override {
    *store = new PropertyStore(e_.name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override {
    size_t bytes = (e_.id.size() + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    std::memcpy(*id, e_.id.c_str(), bytes);
    return S_OK;
  }
  // Always active.
  HRESULT STDMETHODCALLTYPE GetState(DWORD* state) override {
    *state = DEVICE_STATE_ACTIVE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataFlow(EDataFlow* flow) override {
    *flow = e_.flow;
    return S_OK;
  }

private:
  FakeEndpoint e_;
};

class Collection : public Com<IMMDeviceCollection> {
public:
  // A copy of the endpoints matched when the collection was made; later edits do not reach it.
  explicit Collection(std::vector<FakeEndpoint> e) : e_(std::move(e)) {}
  HRESULT STDMETHODCALLTYPE GetCount(UINT* n) override {
    *n = UINT(e_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Item(UINT i, IMMDevice** device) override {
    if (i >= e_.size()) return E_INVALIDARG;
    *device = new Device(e_[i]);
    return S_OK;
  }

private:
  std::vector<FakeEndpoint> e_;
};

}  // namespace

// Shared by FakeAudioEndpoints and every Factory and Enumerator, so edits through endpoints()
// reach later enumerations and lookups.
struct FakeAudioEndpoints::Shared {
  std::vector<FakeEndpoint> endpoints;
  bool noDefault = false;
};

namespace {

class Enumerator : public Com<IMMDeviceEnumerator> {
public:
  explicit Enumerator(std::shared_ptr<FakeAudioEndpoints::Shared> s) : s_(std::move(s)) {}
  // The state mask is ignored; eAll takes every endpoint.
  HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD, IMMDeviceCollection** out) override {
    std::vector<FakeEndpoint> chosen;
    for (const FakeEndpoint& e : s_->endpoints)
      if (flow == eAll || e.flow == flow) chosen.push_back(e);
    *out = new Collection(std::move(chosen));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole, IMMDevice** out) override {
    *out = nullptr;
    // The first endpoint with that flow, whatever the role; noDefault makes this always
    // E_NOTFOUND.
    if (!s_->noDefault)
      for (const FakeEndpoint& e : s_->endpoints)
        if (e.flow == flow) {
          *out = new Device(e);
          return S_OK;
        }
    return E_NOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR id, IMMDevice** out) override {
    // A null id matches nothing.
    for (const FakeEndpoint& e : s_->endpoints)
      if (id && e.id == id) {
        *out = new Device(e);
        return S_OK;
      }
    *out = nullptr;
    return E_NOTFOUND;
  }
  // Callbacks are accepted and never called.
  HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient*) override { return S_OK; }

private:
  std::shared_ptr<FakeAudioEndpoints::Shared> s_;
};

class Factory : public Com<IClassFactory> {
public:
  explicit Factory(std::shared_ptr<FakeAudioEndpoints::Shared> s) : s_(std::move(s)) {}
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    return Hand(new Enumerator(s_), iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
  std::shared_ptr<FakeAudioEndpoints::Shared> s_;
};

}  // namespace

// True once a capture ReleaseBuffer is pausing; false if the limit passes first.
bool FakeEndpoint::Record::waitForPause(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(lock);
  return pauseChanged.wait_for(hold, limit, [this] { return pausing; });
}

void FakeEndpoint::Record::resume() {
  std::lock_guard<std::mutex> hold(lock);
  // resumed is never cleared, so later pauses on this Record return at once.
  resumed = true;
  pauseChanged.notify_all();
}

FakeAudioEndpoints::FakeAudioEndpoints(std::vector<FakeEndpoint> endpoints, bool noDefault)
    : shared_(std::make_shared<Shared>()) {
  shared_->endpoints = std::move(endpoints);
  shared_->noDefault = noDefault;
  Factory* factory = new Factory(shared_);
  registration_ = std::make_unique<RegisteredClass>(kDeviceEnumerator, factory);
  factory->Release();
}

FakeAudioEndpoints::~FakeAudioEndpoints() = default;

bool FakeAudioEndpoints::registered() const { return registration_->registered(); }

// A reference into the shared list: changes show in later enumerations, not in devices or
// collections already made.
std::vector<FakeEndpoint>& FakeAudioEndpoints::endpoints() { return shared_->endpoints; }
