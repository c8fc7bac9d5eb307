// Indices 0 and 1: the display adapters, and the subject and control
// screens.
#include "MexOutputs.h"
#include "StimulusConverters.h"
#include "StimulusHandlers.h"
#include "StimulusShared.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace stimgate {

namespace {

MxArray text_value(const char* text, size_t room) {
  // The fixed-size field may fill its room without a terminating zero, so strnlen stops at the
  // room.
  return MxArray(mxCreateString(std::string(text, strnlen(text, room)).c_str()));
}

MxArray rect_value(const Rect& r) {
  return row_value({double(r.left), double(r.top), double(r.right), double(r.bottom)});
}

MxArray identifier_struct(const D3DADAPTER_IDENTIFIER9& id) {
  char guid[64];
  const GUID& g = id.DeviceIdentifier;
  // The GUID is written in braces as 8-4-4-4-12 hex digits, 38 characters, which fits in 64 bytes.
  std::snprintf(guid, sizeof guid, "{%08lX-%04hX-%04hX-%02hhX%02hhX-%02hhX%02hhX%02hhX%02hhX%02hhX%02hhX}",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return StructBuilder()
      .add("Driver", text_value(id.Driver, sizeof id.Driver))
      .add("Description", text_value(id.Description, sizeof id.Description))
      .add("DeviceName", text_value(id.DeviceName, sizeof id.DeviceName))
      .add("DriverVersion", number_value(double(id.DriverVersion.QuadPart)))
      .add("VendorId", number_value(id.VendorId))
      .add("DeviceId", number_value(id.DeviceId))
      .add("SubSysId", number_value(id.SubSysId))
      .add("Revision", number_value(id.Revision))
      .add("DeviceIdentifier", MxArray(mxCreateString(guid)))
      .add("WHQLLevel", number_value(id.WHQLLevel))
      .make();
}

MxArray screen_struct(const Drawable& s, bool control) {
  StructBuilder b;
  // Device is reported from 1: adapter 0 shows as 1.
  b.add("Device", number_value(double(s.adapter) + 1))
      .add("RefreshRate", number_value(s.refreshrate))
      .add("FrameLength", number_value(1000.0 / s.refreshrate))
      .add("Rect", rect_value(s.rect))
      .add("Color", row_value({s.color.r / 255.0, s.color.g / 255.0, s.color.b / 255.0}))
      .add("VBlankLength", number_value(s.vblanklength * 1000.0))
      .add("ScanLine", row_value({double(s.scanlinemin), double(s.scanlinemax)}))
      .add("Show", logical_value(s.shown));
  // Only the control screen reports Zoom.
  if (control) b.add("Zoom", number_value(s.zoom));
  return b.make();
}

// The back buffer as MATLAB's H-by-W-by-3 uint8 array.
MxArray capture_value(Drawable& s) {
  // A rect with negative width or height counts as zero in that direction.
  const Size size(uint32_t(s.rect.width() > 0 ? s.rect.width() : 0), uint32_t(s.rect.height() > 0 ? s.rect.height() : 0));
  // MATLAB's first dimension is rows, so height comes before width.
  const mwSize dims[3] = {size.height, size.width, 3};
  MxArray picture(mxCreateNumericArray(3, dims, mxUINT8_CLASS, mxREAL));
  // An empty rect returns a 0-by-0-by-3 array without capturing.
  if (size.width && size.height) s.capture(static_cast<uint8_t*>(mxGetData(picture.get())), size);
  return picture;
}

// Clears the back buffer around the control screen's viewport.
void clear_bands(Drawable& control, Color c) {
  const Rect& v = control.viewport;
  const LONG w = LONG(control.presentparameters.BackBufferWidth), h = LONG(control.presentparameters.BackBufferHeight);
  // The bands are above, below, left and right of the viewport; the side bands only span the
  // viewport's height so the corners are cleared once.
  const D3DRECT bands[] = {{0, 0, w, v.top}, {0, v.bottom, w, h}, {0, v.top, v.left, v.bottom}, {v.right, v.top, w, v.bottom}};
  // Bands of no area are skipped; a viewport at top 0 gives an empty top band.
  for (const D3DRECT& band : bands)
    if (band.x2 > band.x1 && band.y2 > band.y1) control.device()->Clear(1, &band, D3DCLEAR_TARGET, c.value(), 1.0f, 0);
}

// The adapter a subject screen is made on: the engine lowers a number
// beyond the last adapter to the last one, and the screen must get the
// monitor of the adapter it is really made on, so the number is lowered
// before the monitor is read.
int32_t existing_adapter(pictor& e, int32_t adapter) {
  const UINT count = e.GetAdapterCount();
  if (count == 0) return adapter;
  if (adapter < 0) return 0;
  // With two adapters, 5 becomes 1 and -3 becomes 0; with no adapters the number is passed on
  // unchanged.
  return UINT(adapter) >= count ? int32_t(count - 1) : adapter;
}

void create_subject(const Args& in) {
  int32_t adapter = int_at(in, 1);
  Screen record;
  record.color = color_of(in.array(2));
  const Rect given = rect_of(in.array(3));
  const bool windowed = flag_at(in, 4);
  pictor& e = engine();
  record.adapter = existing_adapter(e, adapter);
  e.GetMonitorRect(UINT(record.adapter), &record.rect);
  // With fewer than two adapters, or in a window, the given rect replaces the monitor's rect.
  if (e.GetAdapterCount() < 2 || windowed) record.rect = given;
  e.CreateSubjectScreen(record, windowed);
}

Screen record_of(int32_t adapter, Color c, const Rect& r) {
  Screen s;
  s.adapter = adapter;
  s.color = c;
  s.rect = r;
  return s;
}

void create_simulated(const Args& in) {
  const Point size = point_of(in.array(1));
  // The subject rect starts at (0, 0) with the size from input 1; both simulated screens use
  // adapter 0.
  Screen subject = record_of(0, color_of(in.array(2)), Rect(0, 0, size.x, size.y));
  Screen control = record_of(0, color_of(in.array(4)), rect_of(in.array(3)));
  const double rate = in.number(5);
  // Frame lengths and movie timing divide by the rate.
  if (!(rate > 0) || !std::isfinite(rate))
    throw ArgumentError("Input 5 must be a positive, finite refresh rate.");
  engine().CreateSimulatedScreens(subject, control, rate);
}

void set_colours(const Args& in, bool clear) {
  const int32_t flags = int_at(in, 1);
  const mxArray* colour = in.array(2);
  pictor& e = engine();
  // When clearing, an empty colour keeps the current colours and only clears.
  if (!clear || !mxIsEmpty(colour)) {
    const Color c = color_of(colour);
    // Bit 1 of the flags picks the subject screen and bit 2 the control screen; a null pointer
    // leaves that screen's colour.
    e.SetScreenColor(flags & 1 ? &c : nullptr, flags & 2 ? &c : nullptr);
  }
  if (!clear) return;
  // Only screens that exist are cleared.
  if ((flags & 1) && pictor::SubjectScreen()) pictor::SubjectScreen()->clear();
  if ((flags & 2) && pictor::ControlScreen()) pictor::ControlScreen()->clear();
}

void show_both(const Args& in) {
  const bool control_first = flag_at(in, 1), subject_shown = flag_at(in, 2), control_shown = flag_at(in, 3);
  Drawable* subject = pictor::SubjectScreen();
  Drawable* control = pictor::ControlScreen();
  auto show_subject = [&] { if (subject) subject->show(subject_shown); };
  auto show_control = [&] { if (control) control->show(control_shown); };
  // Input 1 chooses whether the control screen is shown or hidden before the subject screen.
  if (control_first) {
    show_control();
    show_subject();
  } else {
    show_subject();
    show_control();
  }
}

void raster(const Args& in, Outputs& out) {
  Drawable* s = selected_screen(in, 1);
  D3DRASTER_STATUS status = {};
  if (!s || FAILED(s->rasterstatus(&status))) status = D3DRASTER_STATUS{};
  out.set(0, logical_value(status.InVBlank != FALSE));
  out.set(1, number_value(double(status.ScanLine)));
}

}  // namespace

void display_adapters(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  Outputs out(nlhs, plhs);
  // Unknown codes return with no outputs set.
  switch (in.code(0)) {
    case 1:
      out.set(0, number_value(engine().GetAdapterCount()));
      return;
    case 2: {
      const UINT adapter = UINT(int_at(in, 1));
      // A missing adapter gives zeros, not what the system left unwritten.
      D3DDISPLAYMODE mode = {};
      // A failed query also resets the mode, so a partly written mode never reaches MATLAB.
      if (FAILED(engine().GetAdapterDisplayMode(adapter, &mode))) mode = D3DDISPLAYMODE{};
      out.set(0, number_value(mode.Width));
      out.set(1, number_value(mode.Height));
      out.set(2, number_value(mode.RefreshRate));
      return;
    }
    case 3: {
      const UINT adapter = UINT(int_at(in, 1));
      Rect r;
      engine().GetMonitorRect(adapter, &r);
      out.set(0, rect_value(r));
      return;
    }
    case 4: {
      const UINT adapter = UINT(int_at(in, 1));
      D3DADAPTER_IDENTIFIER9 id = {};
      if (FAILED(engine().GetAdapterIdentifier(adapter, &id))) id = D3DADAPTER_IDENTIFIER9{};
      out.set(0, identifier_struct(id));
      return;
    }
    default:
      return;
  }
}

void screens(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  Outputs out(nlhs, plhs);
  Drawable* subject = pictor::SubjectScreen();
  Drawable* control = pictor::ControlScreen();
  switch (in.code(0)) {
    case 1: create_subject(in); return;
    case 2: engine().DestroyScreens(); return;
    case 3: out.set(0, logical_value(subject && IsWindow(subject->window))); return;
    case 101: {
      const int32_t adapter = int_at(in, 1);
      Screen record = record_of(adapter, color_of(in.array(2)), rect_of(in.array(3)));
      engine().CreateControlScreen(record);
      return;
    }
    case 102: engine().DestroyControlScreen(); return;
    case 103: out.set(0, logical_value(control && IsWindow(control->window))); return;
    case 104: out.set(0, control ? rect_value(control->rect) : empty_value()); return;
    case 105: engine().SetControlScreenRect(rect_of(in.array(1))); return;
    case 106: engine().SetControlScreenZoom(in.number(1)); return;
    case 107: {
      const bool shown = flag_at(in, 1);
      if (control) control->show(shown);
      return;
    }
    case 108: {
      const bool given = in.has(1);
      const Color c = given ? color_of(in.array(1)) : Color();
      // The given colour is used if input 1 is there, otherwise the control screen's own colour.
      if (control && control->device()) clear_bands(*control, given ? c : control->color);
      return;
    }
    case 201: {
      Drawable* s = selected_screen(in, 1);
      // Zoom is added only when the selected screen is the control screen.
      out.set(0, s ? screen_struct(*s, s == control) : empty_value());
      return;
    }
    case 202: set_colours(in, true); return;
    case 203: set_colours(in, false); return;
    case 204: {
      Drawable* s = selected_screen(in, 1);
      out.set(0, s && s->device() ? capture_value(*s) : empty_value());
      return;
    }
    case 205: show_both(in); return;
    case 206: raster(in, out); return;
    case 207: {
      const bool state = flag_at(in, 1);
      if (Drawable* s = selected_screen(in, 2)) s->waitvblank(state);
      return;
    }
    case 208: {
      Drawable* s = selected_screen(in, 1);
      out.set(0, number_value(s ? s->refreshrate : 0.0));
      return;
    }
    case 209: {
      Drawable* s = flag_at(in, 1) ? control : subject;
      // Messages are pumped until pumpmessage returns false.
      if (s)
        while (s->pumpmessage()) {
        }
      return;
    }
    case 210:
      if (Drawable* s = selected_screen(in, 1)) s->waitscanline();
      return;
    case 301: create_simulated(in); return;
    default: return;
  }
}

}  // namespace stimgate
