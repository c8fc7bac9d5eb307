/*
 * Fake COM class factories for exercising audio failure paths. Refusing answers every
 * CreateInstance with one fixed HRESULT. FakeXAudio2Factory makes FakeXAudio2 engines whose
 * Initialize and CreateMasteringVoice return the results chosen at construction. RefusedClass and
 * FakeXAudio2Class each build one factory and hand it to a RegisteredClass that they own for their
 * lifetime. Every engine shares one atomic counter with its FakeXAudio2Class, raised in its
 * constructor and lowered in its destructor, so the count shows how many engines are still
 * unreleased.
 */
#include "FakeAudioClasses.h"

#include <xaudio2.h>

#include "ComObject.h"

// Defined here and declared extern in the header; FakeXAudio2Class registers its factory under
// this id.
const CLSID kXAudio27Class = {0x5a508685, 0xa254, 0x4fba, {0x9b, 0x82, 0x9a, 0x24, 0xb0, 0x03, 0x06, 0xaf}};

namespace {

class Refusing : public Com<IClassFactory> {
public:
  explicit Refusing(HRESULT result) : result_(result) {}
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void** out) override {
    // Clears the out pointer before failing, so a caller that reads it after a failed create sees
    // null.
    if (out) *out = nullptr;
    return result_;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
  HRESULT result_;
};

class FakeXAudio2 : public Com<IXAudio27> {
public:
  FakeXAudio2(HRESULT initialize, HRESULT masteringVoice, std::shared_ptr<std::atomic<int>> alive)
      : initialize_(initialize), masteringVoice_(masteringVoice), alive_(std::move(alive)) {
    ++*alive_;
  }
  ~FakeXAudio2() override { --*alive_; }

  HRESULT STDMETHODCALLTYPE GetDeviceCount(UINT32* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeviceDetails(UINT32, XAUDIO2_DEVICE_DETAILS*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Initialize(UINT32, XAUDIO2_PROCESSOR) override { return initialize_; }
  HRESULT STDMETHODCALLTYPE RegisterForCallbacks(IXAudio2EngineCallback*) override { return S_OK; }
  void STDMETHODCALLTYPE UnregisterForCallbacks(IXAudio2EngineCallback*) override {}
  HRESULT STDMETHODCALLTYPE CreateSourceVoice(IXAudio2SourceVoice**, const WAVEFORMATEX*, UINT32, float,
                                              IXAudio2VoiceCallback*, const XAUDIO2_VOICE_SENDS*,
                                              const XAUDIO2_EFFECT_CHAIN*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateSubmixVoice(IXAudio2SubmixVoice**, UINT32, UINT32, UINT32, UINT32,
                                              const XAUDIO2_VOICE_SENDS*, const XAUDIO2_EFFECT_CHAIN*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateMasteringVoice(IXAudio2MasteringVoice** voice, UINT32, UINT32, UINT32, UINT32,
                                                 const XAUDIO2_EFFECT_CHAIN*) override {
    *voice = nullptr;
    // A successful result asked for still yields E_NOTIMPL with a null voice, so no mastering
    // voice ever exists: S_OK gives E_NOTIMPL, while E_FAIL gives E_FAIL.
    return SUCCEEDED(masteringVoice_) ? E_NOTIMPL : masteringVoice_;
  }
  HRESULT STDMETHODCALLTYPE StartEngine() override { return S_OK; }
  void STDMETHODCALLTYPE StopEngine() override {}
  HRESULT STDMETHODCALLTYPE CommitChanges(UINT32) override { return S_OK; }
  void STDMETHODCALLTYPE GetPerformanceData(XAUDIO2_PERFORMANCE_DATA* data) override { *data = {}; }
  void STDMETHODCALLTYPE SetDebugConfiguration(const XAUDIO2_DEBUG_CONFIGURATION*, void*) override {}

private:
  HRESULT initialize_, masteringVoice_;
  // Shared with the factory and with FakeXAudio2Class, so an engine released after its class
  // object is gone still decrements a live counter.
  std::shared_ptr<std::atomic<int>> alive_;
};

class FakeXAudio2Factory : public Com<IClassFactory> {
public:
  FakeXAudio2Factory(HRESULT initialize, HRESULT masteringVoice, std::shared_ptr<std::atomic<int>> alive)
      : initialize_(initialize), masteringVoice_(masteringVoice), alive_(std::move(alive)) {}
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    // Aggregation is refused before any engine is made, so the alive count stays unchanged.
    if (outer) return CLASS_E_NOAGGREGATION;
    return Hand(new FakeXAudio2(initialize_, masteringVoice_, alive_), iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
  HRESULT initialize_, masteringVoice_;
  std::shared_ptr<std::atomic<int>> alive_;
};

}  // namespace

RefusedClass::RefusedClass(REFCLSID clsid, HRESULT result) {
  IClassFactory* factory = new Refusing(result);
  registration_ = std::make_unique<RegisteredClass>(clsid, factory);
  // Released only after the registration is built, so the factory is not given up before
  // RegisteredClass has it.
  factory->Release();
}

RefusedClass::~RefusedClass() = default;

bool RefusedClass::registered() const { return registration_->registered(); }

FakeXAudio2Class::FakeXAudio2Class(HRESULT initialize, HRESULT masteringVoice)
    : alive_(std::make_shared<std::atomic<int>>(0)) {
  IClassFactory* factory = new FakeXAudio2Factory(initialize, masteringVoice, alive_);
  registration_ = std::make_unique<RegisteredClass>(kXAudio27Class, factory);
  factory->Release();
}

FakeXAudio2Class::~FakeXAudio2Class() = default;

bool FakeXAudio2Class::registered() const { return registration_->registered(); }
