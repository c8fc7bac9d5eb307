#pragma once
#include <d3d9.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdint>

#include "Observable.h"
#include "Screen.h"

// A screen: its window, its Direct3D 9 device, the viewport where subject
// content lies, and what was measured of its raster.
class Drawable : public Screen, public Observable {
public:
  explicit Drawable(IDirect3D9* d3d);
  ~Drawable() override;

  IDirect3DDevice9* device() const { return device_.Get(); }
  void device(IDirect3DDevice9* d) { device_ = d; }

  void clear();
  void beginscene();
  void endscene();
  // Virtual, like the clock and the device calls below, so that a raster
  // can be scripted and the waits and the measurement checked against it.
  virtual HRESULT rasterstatus(D3DRASTER_STATUS* status);
  unsigned measure(bool forced);
  void capture(uint8_t* buffer, Size size);
  bool pumpmessage();
  void viewportchanged();
  void present();
  bool restore();
  void show(bool shown);
  // Raster waits; false when the deadline of a few frames passed first.
  bool waitscanline();
  bool waitvblank(bool inblank);
  void resize(const Rect& r);
  // The timed present of the subject screen: in step with the raster, so
  // the caller can read its flip time right after. False when a raster
  // wait failed (the raster could not be read, or did not reach its state
  // before the wait's deadline); the frame is presented all the same, and
  // no further wait is made for it.
  bool timedpresent();

  Rect viewport;
  bool shown = true;
  double zoom = 1.0;
  double refreshrate = 0.0;   // Hz
  double framelength = 0.0;   // 100-ns units
  double vblanklength = 0.0006;  // seconds
  uint32_t scanlinemax = 0;
  uint32_t scanlinemin = 0xFFFFFFFF;
  uint32_t threshold = 0;
  HWND window = nullptr;
  IDirect3D9* d3d;  // borrowed from the engine
  D3DPRESENT_PARAMETERS presentparameters = {};

protected:
  // The device calls through which device loss shows; virtual, so that a
  // loss can be scripted.
  virtual HRESULT testcooperativelevel();
  virtual HRESULT resetdevice();
  virtual HRESULT presentframe();
  // The clock of the raster waits and of the measurement: the
  // high-resolution performance counter and its ticks per second.
  virtual LONGLONG counter();
  virtual LONGLONG counterfrequency();

private:
  template <typename Done>
  bool pollraster(Done done, LONGLONG deadline);
  LONGLONG waitdeadline();
  bool iscontrol() const;

  Microsoft::WRL::ComPtr<IDirect3DDevice9> device_;
};
