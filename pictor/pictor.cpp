#include "pictor.h"

#include <cmath>
#include <string>

#include "Graphic.h"
#include "ModuleFolder.h"
#include "Playable.h"
#include "TouchInput.h"
#include "Utf8.h"
#include "pictor_error.h"

using Microsoft::WRL::ComPtr;
using pictor_detail::Utf8;

#ifdef _WIN64
#define PICTOR_PLATFORM_WORD L"x64"
#else
#define PICTOR_PLATFORM_WORD L"x86"
#endif

namespace {

std::unique_ptr<Drawable> g_subject;
std::unique_ptr<Drawable> g_control;
pictor::ScreenMaker g_screenMaker = nullptr;

std::unique_ptr<Drawable> NewScreen(IDirect3D9* d3d) {
  return g_screenMaker ? g_screenMaker(d3d) : std::make_unique<Drawable>(d3d);
}

const wchar_t kSubjectClass[] = L"Pictor Subject Screen";
const wchar_t kControlClass[] = L"Pictor Control Screen";
const wchar_t kPenProperty[] = L"MicrosoftTabletPenServiceProperty";
// Press-and-hold, pen tap feedback, pen barrel feedback and flicks off.
constexpr ULONG_PTR kPenServiceFlags = 0x10019;

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

// trunc toward zero for a size that may come out of NaN or huge zooms.
int32_t TruncSize(double v) {
  if (!(v >= 0.0 && v < 2147483647.0)) return 0;
  return static_cast<int32_t>(v);
}

// Keeps a screen's adapter number among the adapters there are, the caller's
// record included: a number past the last means the last, and a negative one
// (-1, "none", a new record's) the first.
void ClampAdapter(Screen& screen, UINT count) {
  if (screen.adapter < 0 || count == 0) screen.adapter = 0;
  else if (static_cast<UINT>(screen.adapter) >= count) screen.adapter = static_cast<int32_t>(count) - 1;
}

// Deletes a screen (its graphics told first, its device released), then
// closes its window.
void DiscardScreen(std::unique_ptr<Drawable>& slot) {
  std::unique_ptr<Drawable> screen = std::move(slot);
  if (!screen) return;
  HWND window = screen->window;
  screen.reset();
  pictor::CloseScreenWindow(window);
}

}  // namespace

Drawable* pictor::SubjectScreen() { return g_subject.get(); }
void pictor::SetScreenMaker(ScreenMaker maker) { g_screenMaker = maker; }
Drawable* pictor::ControlScreen() { return g_control.get(); }

pictor::pictor() {
  try {
    SetProcessDPIAware();
    DisableProcessWindowsGhosting();
    EnumerateDisplays();
    try {
      EnsureAudioEngine();
    } catch (const std::exception&) {
      // No sound card: stimuli still show; sounds report it when made.
    }
    d3d_.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    if (!d3d_) throw pictor_error("Can't create the Direct3D object!");
    TouchInput::drivesmouse(false);
    TouchInput::desktop(GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                        GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
    ledLibrary_ = LoadLedLibrary();
  } catch (...) {
    ledLibrary_.reset();
    DeleteAudioEngine();
    throw;
  }
}

pictor::~pictor() {
  DestroyScreens();
  graphics_.clear();
  // The LED objects come from the LED library: they go before it does.
  sounds_.clear();
  ledLibrary_.reset();
  DeleteAudioEngine();
}

// The LED driver library sits beside the acquisition library and is loaded
// the way acqcore loads its plug-ins: by full path at any length, with its
// own folder searched for what it imports (the FTD2XX driver's library may
// sit there). That driver may be missing: the system must not put up a
// dialog for it, and the host's own error mode is put back afterwards.
pictor::Library pictor::LoadLedLibrary() {
  const std::wstring folder = acqcore_detail::AcqcoreFolder();
  if (folder.empty()) return nullptr;
  UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOALIGNMENTFAULTEXCEPT |
                               SEM_NOOPENFILEERRORBOX);
  HMODULE led = acqcore_detail::LoadModuleFrom(folder, L"BlackrockLEDDriver_" PICTOR_PLATFORM_WORD L".dll");
  SetErrorMode(previous);
  return Library(led);
}

void pictor::CloseScreenWindow(HWND window) {
  if (!window) return;
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  RemovePropW(window, kPenProperty);
  UnregisterTouchWindow(window);
  DestroyWindow(window);
  if (*name) UnregisterClassW(name, ThisModule());
}

void pictor::DestroyControlScreen() {
  if (!g_control) return;
  graphics_.clear();
  DiscardScreen(g_control);
}

void pictor::DestroyScreens() {
  if (!g_subject) return;
  DestroyControlScreen();
  graphics_.clear();
  DiscardScreen(g_subject);
}

void pictor::CreateSubjectScreen(Screen& screen, bool windowed) {
  DestroyScreens();
  UINT count = d3d_->GetAdapterCount();
  bool captioned = false, devicewindowed = windowed;
  if (windowed || count > 1) {
    ClampAdapter(screen, count);
  } else {
    // One adapter and full screen asked: the experimenter would lose the
    // desktop, so the subject screen becomes an ordinary window.
    screen.adapter = 0;
    captioned = true;
    devicewindowed = true;
  }
  g_subject = NewScreen(d3d_.Get());
  static_cast<Screen&>(*g_subject) = screen;
  try {
    InitD3D(g_subject.get(), devicewindowed, captioned, true);
    g_subject->clear();
  } catch (...) {
    DiscardScreen(g_subject);
    throw;
  }
}

void pictor::CreateControlScreen(Screen& screen) {
  if (!g_subject) throw pictor_error("You can't create the control screen without the subject screen.");
  DestroyControlScreen();
  ClampAdapter(screen, d3d_->GetAdapterCount());
  g_control = NewScreen(d3d_.Get());
  static_cast<Screen&>(*g_control) = screen;
  try {
    InitD3D(g_control.get(), true, false, false);
    FitControlViewport();
    g_control->clear();
  } catch (...) {
    DiscardScreen(g_control);
    throw;
  }
}

void pictor::CreateSimulatedScreens(Screen& subject, Screen& control, double refreshrate) {
  DestroyScreens();
  ClampAdapter(subject, d3d_->GetAdapterCount());
  ClampAdapter(control, d3d_->GetAdapterCount());
  g_subject = NewScreen(d3d_.Get());
  static_cast<Screen&>(*g_subject) = subject;
  g_subject->viewport = Rect(0, 0, subject.rect.width(), subject.rect.height());
  g_subject->refreshrate = refreshrate;
  g_subject->framelength = 10000000.0 / refreshrate;
  g_control = NewScreen(d3d_.Get());
  static_cast<Screen&>(*g_control) = control;
  try {
    InitD3D(g_control.get(), true, false, true);
    FitControlViewport();
    g_control->clear();
  } catch (...) {
    DiscardScreen(g_control);
    throw;
  }
}

void pictor::SetControlScreenRect(const Rect& r) {
  if (!g_control) throw pictor_error("Control screen does not exist!");
  if (r.width() <= 0 || r.height() <= 0) throw pictor_error("Not a valid new position!");
  if (r == g_control->rect) return;
  bool resized = r.width() != g_control->rect.width() || r.height() != g_control->rect.height();
  if (g_control->window)
    SetWindowPos(g_control->window, g_control->shown ? HWND_TOPMOST : HWND_BOTTOM, r.left, r.top, r.width(),
                 r.height(), SWP_NOACTIVATE | SWP_NOREDRAW);
  g_control->rect = r;
  if (resized) {
    g_control->resize(r);
    FitControlViewport();
    g_control->clear();
  }
}

void pictor::SetControlScreenZoom(double zoom) {
  if (!g_control) throw pictor_error("Control screen does not exist!");
  if (zoom == g_control->zoom) return;  // NaN on either side never compares equal
  g_control->zoom = zoom;
  FitControlViewport();
}

void pictor::SetScreenColor(const Color* subject, const Color* control) {
  if (g_subject && subject) g_subject->color = *subject;
  if (g_control && control) g_control->color = *control;
}

void pictor::FitControlViewport() {
  if (!g_subject || !g_control) return;
  RECT client = {0, 0, g_control->rect.width(), g_control->rect.height()};
  if (g_control->window) GetClientRect(g_control->window, &client);
  const double cw = client.right - client.left, ch = client.bottom - client.top;
  const double sw = g_subject->rect.width(), sh = g_subject->rect.height();
  const double z = g_control->zoom;
  int32_t width = 0, height = 0;
  // A subject screen without extent has no aspect: its mirror is empty,
  // rather than a division by zero.
  if (sw > 0 && sh > 0) {
    const double a = sw / sh;
    if (ch * a > cw) {
      width = TruncSize(cw * z);
      height = TruncSize(cw * z / a);
    } else {
      width = TruncSize(ch * z * a);
      height = TruncSize(ch * z);
    }
  }
  const int32_t left = (static_cast<int32_t>(cw) - width) / 2, top = (static_cast<int32_t>(ch) - height) / 2;
  g_control->viewport = Rect(left, top, left + width, top + height);
  g_control->viewportchanged();
}

void pictor::InitD3D(Drawable* screen, bool windowed, bool captioned, bool vsync) {
  const bool subject = screen == g_subject.get();
  const wchar_t* className = subject ? kSubjectClass : kControlClass;
  HINSTANCE instance = ThisModule();

  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = subject ? TouchInput::WindowProc : TouchInput::ControlWindowProc;
  wc.hInstance = instance;
  wc.hCursor = subject ? nullptr : LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = className;
  if (!RegisterClassExW(&wc))
    throw pictor_error("pictor::InitD3D, RegisterClassEx() (code: 0x%x)", static_cast<unsigned>(GetLastError()));

  // An overlapped window gets its title bar from the system; it is asked
  // for here so that the client area comes out at the screen's rect.
  DWORD style = captioned ? WS_VISIBLE | WS_CAPTION : WS_POPUP | WS_VISIBLE;
  RECT wr = {screen->rect.left, screen->rect.top, screen->rect.right, screen->rect.bottom};
  AdjustWindowRectEx(&wr, style, FALSE, WS_EX_TOPMOST);
  screen->window = CreateWindowExW(WS_EX_TOPMOST, className, className, style, wr.left, wr.top,
                                   wr.right - wr.left, wr.bottom - wr.top, nullptr, nullptr, instance, nullptr);
  if (!screen->window) {
    DWORD code = GetLastError();
    UnregisterClassW(className, instance);
    throw pictor_error("pictor::InitD3D, CreateWindowEx (code: 0x%x)", static_cast<unsigned>(code));
  }
  ShowWindow(screen->window, windowed ? SW_SHOWNORMAL : SW_SHOWMAXIMIZED);

  RECT client;
  GetClientRect(screen->window, &client);
  D3DPRESENT_PARAMETERS& pp = screen->presentparameters;
  pp = {};
  pp.BackBufferWidth = static_cast<UINT>(client.right - client.left);
  pp.BackBufferHeight = static_cast<UINT>(client.bottom - client.top);
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = windowed ? 1 : 3;
  pp.MultiSampleType = D3DMULTISAMPLE_NONE;
  pp.SwapEffect = D3DSWAPEFFECT_FLIP;
  pp.hDeviceWindow = screen->window;
  pp.Windowed = windowed;
  pp.EnableAutoDepthStencil = FALSE;
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  pp.FullScreen_RefreshRateInHz = 0;
  pp.PresentationInterval = (subject || vsync) ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
  ComPtr<IDirect3DDevice9> device;
  // A refused device leaves a screen that draws nothing; the script still
  // gets its window. The device runs on the host's thread, so it must leave
  // the thread's floating-point precision alone: on 32-bit Windows Direct3D
  // otherwise lowers the x87 unit to single precision for every calculation
  // the host makes afterwards.
  if (SUCCEEDED(d3d_->CreateDevice(static_cast<UINT>(screen->adapter), D3DDEVTYPE_HAL, GetDesktopWindow(),
                                   D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &pp,
                                   &device)))
    screen->device(device.Get());
  screen->viewport = Rect(0, 0, screen->rect.width(), screen->rect.height());
  unsigned rate = screen->measure(true);
  screen->refreshrate = rate;
  screen->framelength = 10000000.0 / rate;

  RegisterTouchWindow(screen->window, TWF_WANTPALM);
  ATOM atom = GlobalAddAtomW(kPenProperty);
  SetPropW(screen->window, kPenProperty, reinterpret_cast<HANDLE>(kPenServiceFlags));
  if (atom) GlobalDeleteAtom(atom);

  Rect monitor;
  bool haveMonitor = false;
  {
    Rect probe(1, 1, 0, 0);
    GetMonitorRect(static_cast<UINT>(screen->adapter), &probe);
    if (!(probe == Rect(1, 1, 0, 0))) {
      monitor = probe;
      haveMonitor = true;
    }
  }
  for (const DisplayInfo& d : displays_) {
    if (!haveMonitor) break;
    // A display that reports no rate (0/1 under some drivers) would give an
    // infinite frame: the measured rate stands then.
    if (d.refreshNumerator == 0 || d.refreshDenominator == 0) continue;
    if (monitor.left == d.sourceX && monitor.top == d.sourceY &&
        monitor.right == d.sourceX + static_cast<int32_t>(d.sourceWidth) &&
        monitor.bottom == d.sourceY + static_cast<int32_t>(d.sourceHeight)) {
      screen->refreshrate = static_cast<double>(d.refreshNumerator) / d.refreshDenominator;
      screen->framelength = 10000000.0 / screen->refreshrate;
      break;
    }
  }
  if (screen->vblanklength > 0.001) screen->vblanklength = 0.0006;
}

void pictor::EnumerateDisplays() {
  displays_.clear();
  UINT32 pathCount = 0, modeCount = 0;
  if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &pathCount, &modeCount) != ERROR_SUCCESS)
    throw pictor_error("pictor::EnumerateDisplays, GetDisplayConfigBufferSizes()");
  std::vector<DISPLAYCONFIG_PATH_INFO> paths(pathCount);
  std::vector<DISPLAYCONFIG_MODE_INFO> modes(modeCount);
  if (QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &pathCount, paths.data(), &modeCount, modes.data(), nullptr) !=
      ERROR_SUCCESS)
    throw pictor_error("pictor::EnumerateDisplays, QueryDisplayConfig()");
  paths.resize(pathCount);
  modes.resize(modeCount);
  for (const DISPLAYCONFIG_PATH_INFO& path : paths) {
    if (!(path.flags & DISPLAYCONFIG_PATH_ACTIVE)) continue;
    DisplayInfo info;
    const DISPLAYCONFIG_PATH_TARGET_INFO& t = path.targetInfo;
    info.targetAdapterId = t.adapterId;
    info.targetId = t.id;
    info.targetModeIndex = t.modeInfoIdx;
    info.outputTechnology = t.outputTechnology;
    info.rotation = t.rotation;
    info.scaling = t.scaling;
    info.refreshNumerator = t.refreshRate.Numerator;
    info.refreshDenominator = t.refreshRate.Denominator;
    info.scanLineOrdering = t.scanLineOrdering;
    info.targetAvailable = t.targetAvailable != FALSE;
    info.statusFlags = t.statusFlags;
    UINT32 source = path.sourceInfo.modeInfoIdx;
    if (source < modes.size() && modes[source].infoType == DISPLAYCONFIG_MODE_INFO_TYPE_SOURCE) {
      const DISPLAYCONFIG_SOURCE_MODE& m = modes[source].sourceMode;
      info.sourceWidth = m.width;
      info.sourceHeight = m.height;
      info.sourcePixelFormat = m.pixelFormat;
      info.sourceX = m.position.x;
      info.sourceY = m.position.y;
    }
    DISPLAYCONFIG_TARGET_DEVICE_NAME name = {};
    name.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_TARGET_NAME;
    name.header.size = sizeof name;
    name.header.adapterId = t.adapterId;
    name.header.id = t.id;
    if (DisplayConfigGetDeviceInfo(&name.header) != ERROR_SUCCESS)
      throw pictor_error("pictor::EnumerateDisplays, DisplayConfigGetDeviceInfo()");
    info.monitorFriendlyName = Utf8(name.monitorFriendlyDeviceName);
    info.monitorDevicePath = Utf8(name.monitorDevicePath);
    displays_.push_back(info);
  }
}

UINT pictor::GetAdapterCount() { return d3d_->GetAdapterCount(); }

HRESULT pictor::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
  return d3d_->GetAdapterDisplayMode(adapter, mode);
}

HRESULT pictor::GetAdapterIdentifier(UINT adapter, D3DADAPTER_IDENTIFIER9* identifier) {
  return d3d_->GetAdapterIdentifier(adapter, 0, identifier);
}

void pictor::GetMonitorRect(UINT adapter, Rect* r) {
  if (!r) return;
  HMONITOR monitor = d3d_->GetAdapterMonitor(adapter);
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return;
  *r = Rect(info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom);
}
