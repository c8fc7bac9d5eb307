#pragma once
// Small COM objects for the test fixtures: IUnknown done once, and the
// registration of a class object that every CoCreateInstance of its class
// in this process then reaches (other processes keep the real class).
#include <objbase.h>

#include <atomic>

// IUnknown for an object of the given interfaces; made with one reference.
template <typename First, typename... Rest>
class Com : public First, public Rest... {
public:
  virtual ~Com() = default;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, __uuidof(IUnknown))) *out = static_cast<First*>(this);
    match<First, Rest...>(iid, out);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

private:
  template <typename I, typename... More>
  void match(REFIID iid, void** out) {
    if (!*out && IsEqualIID(iid, __uuidof(I))) *out = static_cast<I*>(this);
    if constexpr (sizeof...(More) > 0) match<More...>(iid, out);
  }
  std::atomic<ULONG> refs_{1};
};

// Hands a new object out under the interface asked for, dropping the
// reference it was made with.
template <typename T>
HRESULT Hand(T* object, REFIID iid, void** out) {
  HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

// A class object registered for a class in this process until destroyed;
// it takes its own reference on the factory.
class RegisteredClass {
public:
  RegisteredClass(REFCLSID clsid, IClassFactory* factory) {
    if (FAILED(CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_)))
      cookie_ = 0;
  }
  ~RegisteredClass() {
    if (cookie_) CoRevokeClassObject(cookie_);
  }
  RegisteredClass(const RegisteredClass&) = delete;
  RegisteredClass& operator=(const RegisteredClass&) = delete;
  bool registered() const { return cookie_ != 0; }

private:
  DWORD cookie_ = 0;
};
