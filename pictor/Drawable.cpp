#include "Drawable.h"

#include <algorithm>
#include <cmath>

#include "pictor.h"
#include "pictor_error.h"

using Microsoft::WRL::ComPtr;

namespace {

// Raises the process to real-time priority for a measurement and puts the
// previous class back, whatever way the measurement ends.
class RealtimePriority {
public:
  RealtimePriority() : previous_(GetPriorityClass(GetCurrentProcess())) {
    SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
  }
  ~RealtimePriority() {
    if (previous_) SetPriorityClass(GetCurrentProcess(), previous_);
  }
  RealtimePriority(const RealtimePriority&) = delete;
  RealtimePriority& operator=(const RealtimePriority&) = delete;

private:
  DWORD previous_;
};

// The longest a measurement may take: 30 frames even at 10 Hz, with room.
constexpr double kMeasureSeconds = 5.0;
// The shortest deadline of a raster wait, for screens of unknown rate.
constexpr double kMinimumWaitSeconds = 0.1;
// A rate for a screen whose raster cannot be read and whose display mode
// gives none, so that frame lengths stay finite.
constexpr unsigned kFallbackRate = 60;

}  // namespace

Drawable::Drawable(IDirect3D9* d3d_) : d3d(d3d_) {}

Drawable::~Drawable() {
  notify(kDeviceLost, this, nullptr);
  device_.Reset();
}

LONGLONG Drawable::counter() {
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return t.QuadPart;
}

LONGLONG Drawable::counterfrequency() {
  static const LONGLONG f = [] {
    LARGE_INTEGER q;
    QueryPerformanceFrequency(&q);
    return q.QuadPart;
  }();
  return f;
}

bool Drawable::iscontrol() const { return this == pictor::ControlScreen(); }

void Drawable::clear() {
  if (!device_) return;
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, color.value(), 1.0f, 0);
  Drawable* subject = pictor::SubjectScreen();
  if (iscontrol() && subject) {
    D3DRECT area = {viewport.left, viewport.top, viewport.right, viewport.bottom};
    if (viewport.width() > 0 && viewport.height() > 0)
      device_->Clear(1, &area, D3DCLEAR_TARGET, subject->color.value(), 1.0f, 0);
  }
}

void Drawable::beginscene() {
  if (device_) device_->BeginScene();
}

void Drawable::endscene() {
  if (device_) device_->EndScene();
}

HRESULT Drawable::rasterstatus(D3DRASTER_STATUS* status) {
  if (!device_) return D3DERR_INVALIDCALL;
  return device_->GetRasterStatus(0, status);
}

template <typename Done>
bool Drawable::pollraster(Done done, LONGLONG deadline) {
  D3DRASTER_STATUS status;
  for (;;) {
    if (FAILED(rasterstatus(&status))) return false;
    if (done(status)) return true;
    if (counter() > deadline) return false;
  }
}

LONGLONG Drawable::waitdeadline() {
  // Four frames, so that a late wake still finds its blank; never less than
  // 100 ms, for screens whose rate is not known.
  double seconds = framelength > 0.0 && std::isfinite(framelength) ? 4.0 * framelength / 1e7 : 0.0;
  seconds = std::min(std::max(seconds, kMinimumWaitSeconds), 1.0);
  return counter() + static_cast<LONGLONG>(seconds * counterfrequency());
}

bool Drawable::waitscanline() {
  if (!device_) return true;
  uint32_t line = threshold;
  return pollraster([line](const D3DRASTER_STATUS& s) { return !s.InVBlank && s.ScanLine <= line; },
                    waitdeadline());
}

bool Drawable::waitvblank(bool inblank) {
  if (!device_) return true;
  BOOL wanted = inblank ? TRUE : FALSE;
  return pollraster([wanted](const D3DRASTER_STATUS& s) { return (s.InVBlank != FALSE) == (wanted != FALSE); },
                    waitdeadline());
}

unsigned Drawable::measure(bool forced) {
  D3DDISPLAYMODE mode = {};
  unsigned rate = 0;
  if (d3d && SUCCEEDED(d3d->GetAdapterDisplayMode(static_cast<UINT>(adapter), &mode))) rate = mode.RefreshRate;
  scanlinemax = 0;
  scanlinemin = 0xFFFFFFFF;
  vblanklength = 0.0006;
  bool measured = false;
  if (device_ && (forced || rate == 0)) {
    RealtimePriority realtime;
    const LONGLONG frequency = counterfrequency();
    const LONGLONG deadline = counter() + static_cast<LONGLONG>(kMeasureSeconds * frequency);
    auto inblank = [](const D3DRASTER_STATUS& s) { return s.InVBlank != FALSE; };
    auto outofblank = [](const D3DRASTER_STATUS& s) { return s.InVBlank == FALSE; };
    bool ok = pollraster(outofblank, deadline) && pollraster(inblank, deadline);
    LONGLONG start = counter(), blanks = 0;
    uint32_t maxline = 0, minline = 0xFFFFFFFF;
    for (int frame = 0; ok && frame < 30; ++frame) {
      LONGLONG blankStart = counter();
      ok = pollraster(outofblank, deadline);
      blanks += counter() - blankStart;
      ok = ok && pollraster(
                     [&](const D3DRASTER_STATUS& s) {
                       if (s.InVBlank) return true;
                       maxline = std::max<uint32_t>(maxline, s.ScanLine);
                       minline = std::min<uint32_t>(minline, s.ScanLine);
                       return false;
                     },
                     deadline);
    }
    LONGLONG total = counter() - start;
    // A raster that cannot be read or never moves leaves the display mode's
    // rate in force, as when no measurement runs.
    if (ok && total > 0 && maxline >= minline) {
      rate = static_cast<unsigned>(std::trunc(static_cast<double>(frequency) * 30.0 / total + 0.5));
      vblanklength = static_cast<double>(blanks) / 30.0 / static_cast<double>(frequency);
      scanlinemax = maxline;
      scanlinemin = minline;
      measured = true;
    }
  }
  if (!measured) {
    scanlinemin = 1;
    scanlinemax = static_cast<uint32_t>(rect.bottom - rect.top);
    if (rate == 0) rate = kFallbackRate;
  }
  threshold = static_cast<uint32_t>(
      std::trunc(static_cast<double>(static_cast<uint32_t>(scanlinemax - scanlinemin)) * 0.9 + scanlinemin + 0.5));
  return rate;
}

void Drawable::capture(uint8_t* buffer, Size size) {
  if (!device_ || !buffer) return;
  ComPtr<IDirect3DSurface9> target, copy;
  HRESULT hr = device_->GetRenderTarget(0, &target);
  if (FAILED(hr)) throw pictor_error("Drawable::capture, GetRenderTarget (code: 0x%x)", static_cast<unsigned>(hr));
  D3DSURFACE_DESC desc;
  target->GetDesc(&desc);
  // The copy must have the render target's format; only 32-bit BGRA is
  // unpacked below.
  if (desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_A8R8G8B8)
    throw pictor_error("Drawable::capture, the render target is not a 32-bit format (format: %u)",
                       static_cast<unsigned>(desc.Format));
  hr = device_->CreateOffscreenPlainSurface(size.width, size.height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr);
  if (FAILED(hr))
    throw pictor_error("Drawable::capture, CreateOffscreenPlainSurface (code: 0x%x)", static_cast<unsigned>(hr));
  hr = device_->GetRenderTargetData(target.Get(), copy.Get());
  if (FAILED(hr)) throw pictor_error("Drawable::capture, GetRenderTargetData (code: 0x%x)", static_cast<unsigned>(hr));
  D3DLOCKED_RECT lr;
  hr = copy->LockRect(&lr, nullptr, D3DLOCK_READONLY);
  if (FAILED(hr)) throw pictor_error("Drawable::capture, LockRect (code: 0x%x)", static_cast<unsigned>(hr));
  const size_t h = size.height, w = size.width, plane = h * w;
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch;
    for (size_t x = 0; x < w; ++x) {
      const uint8_t* px = row + x * 4;  // B, G, R, A
      size_t at = x * h + y;            // column-major, as MATLAB keeps it
      buffer[at] = px[2];
      buffer[plane + at] = px[1];
      buffer[2 * plane + at] = px[0];
    }
  }
  copy->UnlockRect();
}

bool Drawable::pumpmessage() {
  if (!window) return false;
  MSG msg;
  if (!PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) return false;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

void Drawable::viewportchanged() { notify(kViewportChanged, this, nullptr); }

HRESULT Drawable::testcooperativelevel() { return device_->TestCooperativeLevel(); }
HRESULT Drawable::resetdevice() { return device_->Reset(&presentparameters); }
HRESULT Drawable::presentframe() { return device_->Present(nullptr, nullptr, nullptr, nullptr); }

void Drawable::present() {
  if (!device_) return;
  if (presentframe() == D3DERR_DEVICELOST) restore();
}

bool Drawable::restore() {
  if (!device_) return true;
  bool lost = false;
  for (;;) {
    HRESULT hr = testcooperativelevel();
    if (SUCCEEDED(hr)) return !lost;
    if (hr == D3DERR_DEVICELOST) {
      // Lost until the system gives the device back (a locked session, a
      // full-screen program): keep the window answering meanwhile, and
      // leave the processor to the others, since we may run at real-time
      // priority.
      lost = true;
      while (pumpmessage()) {
      }
      Sleep(1);
    } else if (hr == D3DERR_DEVICENOTRESET) {
      notify(kDeviceLost, this, nullptr);
      hr = resetdevice();
      if (hr == D3DERR_DEVICELOST) {
        lost = true;
        continue;
      }
      if (FAILED(hr)) throw pictor_error("Drawable::restore, Reset (code: 0x%x)", static_cast<unsigned>(hr));
      notify(kDeviceReset, this, nullptr);
    } else {
      throw pictor_error("Drawable::restore, TestCooperativeLevel (code: 0x%x)", static_cast<unsigned>(hr));
    }
  }
}

void Drawable::show(bool show_) {
  if (!window) return;
  RECT r;
  if (GetWindowRect(window, &r)) rect = Rect(r.left, r.top, r.right, r.bottom);
  SetWindowPos(window, show_ ? HWND_TOPMOST : HWND_BOTTOM, rect.left, rect.top, rect.width(), rect.height(),
               show_ ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
  shown = show_;
}

void Drawable::resize(const Rect& r) {
  if (!device_) return;
  notify(kDeviceLost, this, nullptr);
  presentparameters.BackBufferWidth = static_cast<UINT>(r.width());
  presentparameters.BackBufferHeight = static_cast<UINT>(r.height());
  // A Reset that fails leaves the device waiting for a reset, which the
  // next present finds and repeats through restore.
  resetdevice();
  notify(kDeviceReset, this, nullptr);
}

bool Drawable::timedpresent() {
  // A wait that failed would fail again at once (an unreadable raster) or
  // only after its deadline (a raster that does not move): the frame goes
  // out anyway, and its remaining waits are skipped so that one flip costs
  // at most one deadline.
  bool ok = threshold != 0 ? waitscanline() : waitvblank(true);
  present();
  if (threshold != 0) ok = ok && waitvblank(true);
  return ok && waitvblank(false);
}
