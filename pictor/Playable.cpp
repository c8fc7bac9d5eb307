/*
 * Holds the module's single audio engine object and what it needs to play sounds. Constructing it
 * lists the PC's active render endpoints, each with its driver texts, device period, mix format
 * and probed exclusive formats. select records an engine number, a device index and a format
 * index, then InitAudioEngine does work only when one of them changed. Engine 1 creates the
 * XAudio2 2.7 engine and its mastering voice once and keeps them; any other engine opens the
 * selected endpoint by its id. EnsureAudioEngine creates the object on first use and turns every
 * failure into one message; DeleteAudioEngine destroys it.
 */
#include "Playable.h"

#include <audioclient.h>
#include <objbase.h>
#include <wrl/client.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "SoundDeviceDrivers.h"
#include "Utf8.h"
#include "pictor_error.h"

using Microsoft::WRL::ComPtr;
using pictor_detail::Utf8;

namespace {

// The one object AudioEngine returns; it is null until EnsureAudioEngine succeeds in making it and
// again after DeleteAudioEngine.
std::unique_ptr<Playable> g_playable;

const PROPERTYKEY kFriendlyName = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
// XAudio2 2.7's class and interface: the headers declare them, no library defines them.
const GUID kClsidXAudio27 = {0x5a508685, 0xa254, 0x4fba, {0x9b, 0x82, 0x9a, 0x24, 0xb0, 0x03, 0x06, 0xaf}};
const GUID kIidXAudio27 = {0x8bcf1f58, 0x9fe7, 0x4583, {0x8a, 0xc6, 0xe2, 0xad, 0xc4, 0x65, 0xc8, 0xbb}};

// Has the SoundDeviceDrivers::Thrower signature so it can be handed to that class, which reports
// its own failures through it.
[[noreturn]] void Fail(const char* text, long) { throw pictor_error("%s", text); }

void Check(HRESULT hr, const char* text) {
  if (FAILED(hr)) Fail(text, hr);
}

// The friendly name of an endpoint, or false when it is not a wide string.
bool FriendlyName(IMMDevice* device, const char* openText, std::string& name) {
  ComPtr<IPropertyStore> store;
  Check(device->OpenPropertyStore(STGM_READ, &store), openText);
  // The PROPVARIANT is cleared before the GetValue result is checked, so a failed read still frees
  // it before the throw.
  PROPVARIANT value;
  PropVariantInit(&value);
  HRESULT hr = store->GetValue(kFriendlyName, &value);
  // A value of another type leaves name untouched and returns false; a failed GetValue throws.
  bool wide = SUCCEEDED(hr) && value.vt == VT_LPWSTR;
  if (wide) name = Utf8(value.pwszVal);
  PropVariantClear(&value);
  Check(hr, "pictor::EnumerateWASAPI(), propertyStore->GetValue(PKEY_Device_FriendlyName)");
  return wide;
}

// Every step except the name and the mix format throws on failure, and the caller then leaves the
// whole endpoint out of the list.
PlaybackDevice ReadEndpoint(IMMDeviceCollection* collection, UINT index, const SoundDeviceDrivers& drivers) {
  PlaybackDevice record;
  ComPtr<IMMDevice> device;
  Check(collection->Item(index, &device), "pictor::EnumerateWASAPI(), pDevices->Item");
  LPWSTR id = nullptr;
  Check(device->GetId(&id), "pictor::EnumerateWASAPI(), pDevice->GetId");
  // The id is copied into the wstring before its COM memory is freed.
  record.endpointId = id;
  CoTaskMemFree(id);
  // The return value is ignored: a name that is not a wide string stays empty, and lookup then
  // searches with an empty name.
  FriendlyName(device.Get(), "pictor::EnumerateWASAPI(), pDevice->OpenPropertyStore", record.name);
  record.driver = drivers.lookup(record.name);
  ComPtr<IAudioClient> client;
  Check(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, &client),
        "pictor::EnumerateWASAPI(), pDevice->Activate");
  Check(client->GetDevicePeriod(&record.defaultPeriod, &record.minimumPeriod),
        "pictor::EnumerateWASAPI(), pAudioClient->GetDevicePeriod");
  WAVEFORMATEX* mix = nullptr;
  // Only the base struct, or the extensible struct when the tag says so, is copied; when the call
  // fails, mixFormat stays all zero.
  if (SUCCEEDED(client->GetMixFormat(&mix)) && mix) {
    size_t bytes = mix->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX);
    std::memcpy(&record.mixFormat, mix, bytes);
    CoTaskMemFree(mix);
  }
  record.formats = ProbeExclusiveFormats(client.Get());
  return record;
}

}  // namespace

// Failures in the enumeration leave the constructor as exceptions, which EnsureAudioEngine turns
// into its own message.
Playable::Playable() { EnumerateWasapi(); }

// The engine erases every sound before it deletes this object, so no source
// voice is left on the mastering voice; the XAudio2 engine then ends its
// threads with its last reference.
Playable::~Playable() {
  // The voice goes before the engine that made it.
  if (masteringVoice) masteringVoice->DestroyVoice();
  if (xaudio2) xaudio2->Release();
}

void Playable::EnumerateWasapi() {
  // A repeated enumeration replaces the list rather than appending to it.
  devices.clear();
  // A failure to reach WMI throws here and ends the whole enumeration.
  SoundDeviceDrivers drivers(Fail);

  ComPtr<IMMDeviceEnumerator> enumerator;
  Check(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&enumerator)),
        "pictor::EnumerateWASAPI(), CoCreateInstance() failed!");

  ComPtr<IMMDevice> renderer;
  // A PC with no default endpoint is no error: defaultDevice keeps what it already holds.
  if (SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &renderer))) {
    try {
      std::string name;
      if (FriendlyName(renderer.Get(), "pictor::EnumerateWASAPI(), pDefaultRenderer->OpenPropertyStore", name))
        defaultDevice.name = name;
      defaultDevice.driver = drivers.lookup(defaultDevice.name);
    } catch (const std::exception&) {
      // No default device details: the texts stay empty.
    }
  }

  ComPtr<IMMDeviceCollection> collection;
  Check(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &collection),
        "pictor::EnumerateWASAPI(), EnumAudioEndpoints() failed!");
  UINT count = 0;
  Check(collection->GetCount(&count), "pictor::EnumerateWASAPI(), GetCount() failed!");
  // Each endpoint is read inside its own try, so one that fails costs only its own entry.
  for (UINT i = 0; i < count; ++i) {
    try {
      devices.push_back(ReadEndpoint(collection.Get(), i, drivers));
    } catch (const std::exception&) {
      // An endpoint that cannot be read is left out; the others stand.
    }
  }
}

void Playable::InitAudioEngine() {
  // changed starts true, so the first call always does the work; a throw further down leaves it
  // true, and the next call tries again.
  if (!changed) return;
  if (engine == 1) {
    // An engine made before (the script switched to WASAPI and back) is
    // used again: the sounds made on it keep their voices either way, and
    // a second engine would only add its threads.
    if (!xaudio2) {
      IXAudio27* created = nullptr;
      // The engine is made straight from its class and interface ids, then initialised with no
      // flags on the default processor.
      HRESULT hr = CoCreateInstance(kClsidXAudio27, nullptr, CLSCTX_INPROC_SERVER, kIidXAudio27,
                                    reinterpret_cast<void**>(&created));
      if (SUCCEEDED(hr)) {
        hr = created->Initialize(0, XAUDIO2_DEFAULT_PROCESSOR);
        // A failed Initialize releases the half-made engine, so both kinds of failure reach the
        // throw with nothing held.
        if (FAILED(hr)) {
          created->Release();
          created = nullptr;
        }
      }
      if (FAILED(hr)) throw pictor_error("InitAudioEngine, XAudio2Create");
      xaudio2 = created;
    }
    if (!masteringVoice) {
      IXAudio27MasteringVoice* voice = nullptr;
      HRESULT hr = xaudio2->CreateMasteringVoice(reinterpret_cast<IXAudio2MasteringVoice**>(&voice),
                                                 XAUDIO2_DEFAULT_CHANNELS, XAUDIO2_DEFAULT_SAMPLERATE, 0, 0, nullptr);
      if (FAILED(hr)) throw pictor_error("InitAudioEngine, pXAudio2->CreateMasteringVoice");
      masteringVoice = voice;
    }
  } else {
    // The old endpoint is dropped first; if GetDevice then fails, none stays open.
    openedDevice.Reset();
    ComPtr<IMMDeviceEnumerator> enumerator;
    Check(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&enumerator)),
          "InitAudioEngine, CoCreateInstance()");
    if (selected >= devices.size()) throw std::out_of_range("invalid vector<T> subscript");
    Check(enumerator->GetDevice(devices[selected].endpointId.c_str(), &openedDevice),
          "InitAudioEngine, pEnumerator->GetDevice");
  }
  changed = false;
}

// Engines 2 and 3 report the selected endpoint; any other number, including 1, reports the default
// device.
const PlaybackDevice& Playable::device(int e) const {
  if (e != 2 && e != 3) return defaultDevice;
  if (selected >= devices.size()) throw std::out_of_range("invalid vector<T> subscript");
  return devices[selected];
}

void Playable::streamformat(WAVEFORMATEXTENSIBLE* format, REFERENCE_TIME* duration) const {
  if (selected >= devices.size()) throw std::out_of_range("invalid vector<T> subscript");
  const PlaybackDevice& d = devices[selected];
  // Exclusive mode gets the probed format and ten minimum periods; with a minimum period of 30000
  // (100 ns units, 3 ms) that is 300000, 30 ms. Any other engine gets the mix format and 0.
  if (engine == 3) {
    if (d.selectedFormat >= d.formats.size()) throw std::out_of_range("invalid vector<T> subscript");
    if (format) *format = d.formats[d.selectedFormat];
    if (duration) *duration = 10 * d.minimumPeriod;
  } else {
    if (format) *format = d.mixFormat;
    if (duration) *duration = 0;
  }
}

void Playable::select(int e, size_t d, size_t f) {
  // Without endpoints only engine 1 can run.
  if (e != 1 && devices.empty()) e = 1;
  if (e != engine) {
    engine = e;
    changed = true;
  }
  // The all-ones value keeps the current index; an index past the end becomes 0, so 5 with three
  // devices selects device 0.
  if (d == static_cast<size_t>(-1)) d = selected;
  if (d >= devices.size()) d = 0;
  if (d != selected) {
    selected = d;
    changed = true;
  }
  // Without devices there is no format to choose: engine 1 needs none.
  if (!devices.empty()) {
    PlaybackDevice& record = devices[selected];
    // The format index is kept per device, so switching back to a device restores the format
    // chosen for it.
    if (f == static_cast<size_t>(-1)) f = record.selectedFormat;
    if (f >= record.formats.size()) f = 0;
    if (f != record.selectedFormat) {
      record.selectedFormat = f;
      changed = true;
    }
  }
  // Called on every select, but it only acts when something above changed.
  InitAudioEngine();
}

Playable* AudioEngine() { return g_playable.get(); }

// A failed construction leaves g_playable null; a failed InitAudioEngine leaves the object in
// place with changed still true.
void EnsureAudioEngine() {
  try {
    if (!g_playable) g_playable = std::make_unique<Playable>();
    g_playable->InitAudioEngine();
  } catch (const std::exception&) {
    throw pictor_error("The audio engine is not initialized. Is a sound card installed?");
  }
}

// Runs the destructor, so every sound made on the engine must already be gone.
void DeleteAudioEngine() { g_playable.reset(); }
