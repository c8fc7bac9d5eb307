#pragma once
// A screen whose raster, clock and device-loss results are the test's.
#include <d3d9.h>

#include <deque>
#include <vector>

#include "Drawable.h"

// A 40 Hz raster on a clock of its own: 1,000,000 ticks a second, moved on
// by 100 ticks at every raster read, so that every wait and measurement
// ends on a known read. A frame is 25,000 ticks; its first `blank` ticks
// are the vertical blank, and the lines after it are 1, 5, 9, ... (four
// lines a read), up to 797 with the 5 ms blank.
struct ScriptedRaster {
  static constexpr LONGLONG kFrequency = 1000000;
  static constexpr LONGLONG kStep = 100;
  static constexpr LONGLONG kFrame = 25000;

  enum Mode { kMoving, kFrozen, kUnreadable };
  Mode mode = kMoving;  // frozen: never in the blank, always line 500
  LONGLONG blank = 5000;
  LONGLONG now = 0;  // the tick of the last read

  // The raster at a tick, as a read there shows it.
  D3DRASTER_STATUS at(LONGLONG tick) const;
  // One read: the clock moves on a step first.
  HRESULT read(D3DRASTER_STATUS* status);
};

class ScriptedScreen : public Drawable {
public:
  using Drawable::Drawable;

  // While set, the raster and the clock are `raster`'s; otherwise the
  // device's and the performance counter.
  bool scripted = false;
  ScriptedRaster raster;
  // The scripted clock's tick at each present.
  std::vector<LONGLONG> presents;

  // Results the device calls give, in order, before the real calls resume.
  std::deque<HRESULT> cooperative, presentresults, resets;
  int realResets = 0;

  HRESULT rasterstatus(D3DRASTER_STATUS* status) override;

protected:
  HRESULT testcooperativelevel() override;
  HRESULT presentframe() override;
  HRESULT resetdevice() override;
  LONGLONG counter() override;
  LONGLONG counterfrequency() override;
};
