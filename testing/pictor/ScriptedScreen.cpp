/*
 * Scripted overrides of Drawable's device calls: each takes the next queued result if one is left,
 * and while scripted is set the raster and clock come from a ScriptedRaster.
 */
#include "ScriptedScreen.h"

namespace {

HRESULT Next(std::deque<HRESULT>& script, HRESULT otherwise) {
  if (script.empty()) return otherwise;
  HRESULT hr = script.front();
  script.pop_front();
  return hr;
}

}  // namespace

D3DRASTER_STATUS ScriptedRaster::at(LONGLONG tick) const {
  D3DRASTER_STATUS s = {};
  if (mode == kFrozen) {
    s.InVBlank = FALSE;
    s.ScanLine = 500;
    return s;
  }
  const LONGLONG phase = tick % kFrame;
  s.InVBlank = phase < blank;
  s.ScanLine = s.InVBlank ? 0 : UINT(1 + 4 * ((phase - blank) / kStep));
  return s;
}

HRESULT ScriptedRaster::read(D3DRASTER_STATUS* status) {
  // The clock advances even when the read fails.
  now += kStep;
  if (mode == kUnreadable) return D3DERR_INVALIDCALL;
  *status = at(now);
  return D3D_OK;
}

HRESULT ScriptedScreen::rasterstatus(D3DRASTER_STATUS* status) {
  return scripted ? raster.read(status) : Drawable::rasterstatus(status);
}

// Drawable's call runs as Next's argument, so the device is asked even while scripted results
// remain.
HRESULT ScriptedScreen::testcooperativelevel() { return Next(cooperative, Drawable::testcooperativelevel()); }

HRESULT ScriptedScreen::presentframe() {
  if (scripted) presents.push_back(raster.now);
  return Next(presentresults, Drawable::presentframe());
}

HRESULT ScriptedScreen::resetdevice() {
  if (!resets.empty()) return Next(resets, S_OK);
  ++realResets;
  return Drawable::resetdevice();
}

LONGLONG ScriptedScreen::counter() { return scripted ? raster.now : Drawable::counter(); }

LONGLONG ScriptedScreen::counterfrequency() {
  return scripted ? ScriptedRaster::kFrequency : Drawable::counterfrequency();
}
