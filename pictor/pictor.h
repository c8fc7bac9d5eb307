#pragma once
#include <d3d9.h>
#include <wrl/client.h>

#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include "DisplayInfo.h"
#include "Drawable.h"
#include "ObjectEntry.h"
#include "Screen.h"

class Graphic;

// The stimulus engine: the Direct3D object, the two screens and the list of
// active displays, and the graphics drawn on the screens.
class pictor {
public:
  pictor();
  pictor(const pictor&) = delete;
  pictor& operator=(const pictor&) = delete;
  virtual ~pictor();

  // The screens are process-wide: graphics reach them from anywhere.
  static Drawable* SubjectScreen();
  static Drawable* ControlScreen();

  void CreateSubjectScreen(Screen& screen, bool windowed);
  void CreateControlScreen(Screen& screen);
  void CreateSimulatedScreens(Screen& subject, Screen& control, double refreshrate);
  void DestroyControlScreen();
  void DestroyScreens();
  void SetControlScreenRect(const Rect& r);
  void SetControlScreenZoom(double zoom);
  void SetScreenColor(const Color* subject, const Color* control);
  void FitControlViewport();
  void InitD3D(Drawable* screen, bool windowed, bool captioned, bool vsync);
  void EnumerateDisplays();
  UINT GetAdapterCount();
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode);
  HRESULT GetAdapterIdentifier(UINT adapter, D3DADAPTER_IDENTIFIER9* identifier);
  void GetMonitorRect(UINT adapter, Rect* r);

  uint64_t AddGraphic(Graphic* graphic);
  Graphic* FindGraphic(uint64_t id);
  void DeleteGraphic(uint64_t id);

  IDirect3D9* direct3d() const { return d3d_.Get(); }
  HMODULE ledlibrary() const { return ledLibrary_.get(); }
  const std::vector<DisplayInfo>& displays() const { return displays_; }

  // Closes a screen's window: the pen property, the touch registration, the
  // window and its class.
  static void CloseScreenWindow(HWND window);

protected:
  // The active displays whose rates InitD3D gives the screens on them.
  std::vector<DisplayInfo> displays_;

private:
  struct LibraryFree {
    void operator()(HMODULE m) const { FreeLibrary(m); }
  };
  using Library = std::unique_ptr<std::remove_pointer<HMODULE>::type, LibraryFree>;
  static Library LoadLedLibrary();

  Library ledLibrary_;
  Microsoft::WRL::ComPtr<IDirect3D9> d3d_;
  uint64_t nextId_ = 1;
  std::map<uint64_t, ObjectEntry> graphics_;
};
