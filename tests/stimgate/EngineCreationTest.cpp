// The gateway's engine through the module's own Direct3DCreate9 import:
// an engine that cannot be made raises its message and the next call makes
// it; and a PC of two adapters, which this display cannot give, seen
// through a Direct3D object that reports a second adapter on the first.
// This file defines the interface id it compares against.
#include <initguid.h>
#include <d3d9.h>

#include "ImportRedirect.h"
#include "StimulusSession.h"

using namespace mexhost;
using namespace gatewayfake;

namespace {

using CreateFunction = IDirect3D9*(WINAPI*)(UINT);
// Holds the Direct3DCreate9 that the module imported before redirect replaced it. two_adapters
// forwards through it, so redirect must set it before the module next creates its engine.
CreateFunction g_real_create = nullptr;

// Stands in for Direct3DCreate9 as a call that always fails, so the engine can't be made while it
// is installed.
IDirect3D9* WINAPI refuse_direct3d(UINT) { return nullptr; }

// Adapter 1 is adapter 0 under another number; every other number passes.
class TwoAdapters final : public IDirect3D9 {
 public:
  // Takes over the caller's reference to real and releases it only when the wrapper's own count
  // reaches zero.
  explicit TwoAdapters(IDirect3D9* real) : real_(real) {}

  // Answers only IUnknown and IDirect3D9, the two identities of this object, and adds a reference
  // for each. IID_IDirect3D9 is defined in this file through initguid.h.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IDirect3D9) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // The count starts at 1 for the reference that new hands out. The last Release frees the real
  // object first, then deletes the wrapper and returns 0.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) {
      real_->Release();
      delete this;
    }
    return n;
  }
  HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void* f) override { return real_->RegisterSoftwareDevice(f); }
  // One more than the real count: on a single display this reports 2, and the extra index 1 is
  // served by real below.
  UINT STDMETHODCALLTYPE GetAdapterCount() override { return real_->GetAdapterCount() + 1; }
  HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT a, DWORD f, D3DADAPTER_IDENTIFIER9* id) override {
    return real_->GetAdapterIdentifier(real(a), f, id);
  }
  UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT a, D3DFORMAT f) override {
    return real_->GetAdapterModeCount(real(a), f);
  }
  HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT a, D3DFORMAT f, UINT m, D3DDISPLAYMODE* mode) override {
    return real_->EnumAdapterModes(real(a), f, m, mode);
  }
  HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* mode) override {
    return real_->GetAdapterDisplayMode(real(a), mode);
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT a, D3DDEVTYPE t, D3DFORMAT d, D3DFORMAT b, BOOL w) override {
    return real_->CheckDeviceType(real(a), t, d, b, w);
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT a, D3DDEVTYPE t, D3DFORMAT f, DWORD u, D3DRESOURCETYPE r,
                                              D3DFORMAT c) override {
    return real_->CheckDeviceFormat(real(a), t, f, u, r, c);
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT a, D3DDEVTYPE t, D3DFORMAT f, BOOL w,
                                                       D3DMULTISAMPLE_TYPE m, DWORD* q) override {
    return real_->CheckDeviceMultiSampleType(real(a), t, f, w, m, q);
  }
  HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT a, D3DDEVTYPE t, D3DFORMAT f, D3DFORMAT r,
                                                   D3DFORMAT d) override {
    return real_->CheckDepthStencilMatch(real(a), t, f, r, d);
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceFormatConversion(UINT a, D3DDEVTYPE t, D3DFORMAT s, D3DFORMAT d) override {
    return real_->CheckDeviceFormatConversion(real(a), t, s, d);
  }
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT a, D3DDEVTYPE t, D3DCAPS9* caps) override {
    return real_->GetDeviceCaps(real(a), t, caps);
  }
  HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT a) override { return real_->GetAdapterMonitor(real(a)); }
  HRESULT STDMETHODCALLTYPE CreateDevice(UINT a, D3DDEVTYPE t, HWND w, DWORD f, D3DPRESENT_PARAMETERS* p,
                                         IDirect3DDevice9** d) override {
    return real_->CreateDevice(real(a), t, w, f, p, d);
  }

 private:
  // Maps the invented adapter 1 onto adapter 0. Adapter 0 stays 0, and 2 or higher pass to the
  // real object unchanged, so a call there meets the real object's own handling of an adapter it
  // lacks.
  static UINT real(UINT a) { return a == 1 ? 0 : a; }
  IDirect3D9* real_;
  ULONG refs_ = 1;
};

// Wraps each object the real function makes. A null from it passes through as null, so a real
// failure still fails.
IDirect3D9* WINAPI two_adapters(UINT version) {
  IDirect3D9* real = g_real_create(version);
  return real ? new TwoAdapters(real) : nullptr;
}

class EngineCreation : public StimulusSession {
 protected:
  // Redirects the module's Direct3DCreate9 import for as long as the returned object lives, and
  // records the function it replaced before any call can go through the replacement.
  std::unique_ptr<ImportRedirect> redirect(void* replacement) {
    auto r = std::make_unique<ImportRedirect>(GetModuleHandleW(module_name().c_str()), "d3d9.dll", "Direct3DCreate9",
                                              replacement);
    g_real_create = reinterpret_cast<CreateFunction>(r->original());
    return r;
  }
};

TEST_F(EngineCreation, AFailedEngineRaisesItsMessageAndTheNextCallMakesOne) {
  {
    // While refused lives, both the adapter query and opening a screen fail with the engine's
    // message.
    auto refused = redirect(reinterpret_cast<void*>(&refuse_direct3d));
    EXPECT_EQ(fails(1, {D(0), D(1)}), "Can't create the Direct3D object!");
    EXPECT_EQ(fails(0, {D(1), D(1), D(0), D({0, 0, 0}), D({0, 0, 64, 48}), L(true)}),
              "Can't create the Direct3D object!");
    // Codes that only look at the screens make no engine.
    EXPECT_FALSE(mxIsLogicalScalarTrue(ok(1, {D(1), D(3)}).out(0)));
  }
  // Once the redirect is gone at the end of the block, the same query succeeds and reports the
  // single real adapter. The failed attempts left nothing that blocks a later creation.
  EXPECT_EQ(scalar(ok(1, {D(0), D(1)}).out(0)), 1.0);
  open_subject(0, 0, 64, 48);
  // With a screen open, the same code 3 query now answers true.
  EXPECT_TRUE(mxIsLogicalScalarTrue(ok(1, {D(1), D(3)}).out(0)));
}

TEST_F(EngineCreation, AnAdapterBeyondTheLastGetsTheLastAdaptersMonitor) {
  auto two = redirect(reinterpret_cast<void*>(&two_adapters));
  // The module sees GetAdapterCount through the wrapper, so it reports 2.
  EXPECT_EQ(scalar(ok(1, {D(0), D(1)}).out(0)), 2.0);
  // Full screen on the second adapter, asked as adapter 5.
  ok(0, {D(1), D(1), D(5), D({0, 0, 0}), D({10, 10, 110, 90}), L(false)});
  // Code 201 returns a struct. Device 2 shows that adapter 5 was taken as the last of the two
  // adapters. Rect is the full area of the monitor that GetAdapterMonitor(1) gives, which the
  // wrapper maps to adapter 0's.
  CallResult info = ok(1, {D(1), D(201), D(1)});
  EXPECT_EQ(scalar(mxGetField(info.out(0), 0, "Device")), 2.0);
  EXPECT_EQ(doubles(mxGetField(info.out(0), 0, "Rect")), (std::vector<double>{0, 0, 1280, 1024}));
  ok(0, {D(1), D(2)});
  // Windowed, the given rect holds on any adapter.
  ok(0, {D(1), D(1), D(5), D({0, 0, 0}), D({10, 10, 110, 90}), L(true)});
  // The windowed screen also reports Device 2, but it keeps the rect it asked for.
  info = ok(1, {D(1), D(201), D(1)});
  EXPECT_EQ(scalar(mxGetField(info.out(0), 0, "Device")), 2.0);
  EXPECT_EQ(doubles(mxGetField(info.out(0), 0, "Rect")), (std::vector<double>{10, 10, 110, 90}));
  ok(0, {D(1), D(2)});
}

}  // namespace
