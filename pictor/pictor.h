#pragma once
#include <d3d9.h>
#include <wrl/client.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "DisplayInfo.h"
#include "Drawable.h"
#include "ObjectEntry.h"
#include "Screen.h"

class Graphic;
class Sound;

// The stimulus engine: the Direct3D object, the two screens and the list of
// active displays, and the registry of stimulus objects (graphics, sounds
// and LED objects under one sequence of ids) with the drawing of the
// graphics on a screen.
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

  // The registry; id 0 means every object of the kind where stated.
  uint64_t AddGraphic(Graphic* graphic);
  Graphic* FindGraphic(uint64_t id);
  void DeleteGraphic(uint64_t id);
  uint64_t AddSound(Sound* sound);
  uint64_t CreateLED();
  Sound* FindSound(uint64_t id);
  void DeleteSound(uint64_t id);
  void ActivateGraphic(uint64_t id, bool active);
  void ActivateSound(uint64_t id, bool active);
  void Play(uint64_t id, bool play);
  void StopInactiveSounds();
  void ListObjects(std::vector<uint64_t>& ids, std::vector<std::string>& names, std::vector<bool>& active);
  void PushAllGraphics();
  void PopAllGraphics();
  // Draws every graphic on one screen, between its beginscene and endscene.
  void Draw(Drawable* screen, uint64_t refresh);
  bool reversedraw() const { return reverseDraw_; }
  void reversedraw(bool on) { reverseDraw_ = on; }

  // One JPEG image in memory decoded into size.width x size.height 24-bit BGR
  // pixels (rows of width x 3 bytes); COM must be initialised on the thread.
  static void DecodeJPEG(const uint8_t* bytes, size_t count, Size size, uint8_t* output);
  struct JPEGBytes {
    const uint8_t* bytes;
    size_t count;
  };
  // The bytes of `count` such images; throws when they cannot be counted in
  // memory.
  static uint64_t JPEGBatchBytes(Size size, uint64_t count);
  // Decodes each image into its part of output (JPEGBatchBytes(size,
  // images.size()) bytes). An image that fails leaves its part as the
  // decoder left it and the batch goes on; returns the last failure's
  // message, empty when all were decoded.
  static std::string DecodeJPEGBatch(Size size, const std::vector<JPEGBytes>& images, uint8_t* output);

  // Process-wide services; their state outlives a replaced engine.
  static bool BoostPriority(int mode);
  static void ConfineCursor(Point* point, int mode);

  IDirect3D9* direct3d() const { return d3d_.Get(); }
  HMODULE ledlibrary() const { return ledLibrary_.get(); }
  const std::vector<DisplayInfo>& displays() const { return displays_; }

  // Closes a screen's window: the pen property, the touch registration, the
  // window and its class.
  static void CloseScreenWindow(HWND window);

  // What makes the Drawable of each new screen (none: a plain Drawable).
  // Tests put a screen with a scripted raster in its place, which the
  // emulated raster here cannot give.
  using ScreenMaker = std::unique_ptr<Drawable> (*)(IDirect3D9* d3d);
  static void SetScreenMaker(ScreenMaker maker);

protected:
  // The active displays whose rates InitD3D gives the screens on them.
  std::vector<DisplayInfo> displays_;

private:
  struct LibraryFree {
    void operator()(HMODULE m) const { FreeLibrary(m); }
  };
  using Library = std::unique_ptr<std::remove_pointer<HMODULE>::type, LibraryFree>;
  static Library LoadLedLibrary();

  // The entries of a map, each holding a reference for the length of a walk,
  // so that an object a call deletes from the registry stays valid until
  // the walk is done with it.
  static std::vector<ObjectEntry> Snapshot(const std::map<uint64_t, ObjectEntry>& map);
  // Enters an object in a map under the next id, which it returns.
  uint64_t Register(std::map<uint64_t, ObjectEntry>& map, Object* object);

  Library ledLibrary_;
  Microsoft::WRL::ComPtr<IDirect3D9> d3d_;
  bool reverseDraw_ = false;
  uint64_t nextId_ = 1;
  std::map<uint64_t, ObjectEntry> graphics_;
  std::map<uint64_t, ObjectEntry> sounds_;  // sounds and LED objects
};
