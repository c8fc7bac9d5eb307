// Index 7: one named property of one stimulus object, looked up among the
// graphics first, then among the sounds. Names an object does not have and
// ids that are not registered return nothing.
#include "PropertyTables.h"
#include "StimulusHandlers.h"
#include "StimulusShared.h"

#include "BitmapGraphic.h"
#include "LedObject.h"
#include "LineGraphic.h"
#include "PieGraphic.h"
#include "PolygonGraphic.h"
#include "SoundEx.h"
#include "UserText.h"

#include <cstdint>
#include <vector>

namespace stimgate {

namespace {

// Each becomes a double row in field order, so a rect reads [left top right bottom], for example
// [10 20 110 70].
MxArray point_value(Point p) { return row_value({double(p.x), double(p.y)}); }
MxArray size_value(Size s) { return row_value({double(s.width), double(s.height)}); }
MxArray rect_value(Rect r) { return row_value({double(r.left), double(r.top), double(r.right), double(r.bottom)}); }

// A name for a value the script set, with the number itself as the second
// output.
void named_value(const Reading& r, const char* name, int value) {
  // The first output names the value and the second gives the raw number, so halign 2 returns
  // "center" and 2 and an unknown 7 returns "unknown" and 7.
  r.out.set(0, text_array(name));
  r.out.set(1, number_value(value));
}

// ---- every graphic, and every graphic with a sprite ----

const PropertyTable<Reading, Graphic> kGraphicGetters = {
    {"active", [](const Reading& r, Graphic& g) { r.out.set(0, logical_value(g.isactive())); }},
    {"zorder", [](const Reading& r, Graphic& g) { r.out.set(0, number_value(double(g.zorder()))); }},
};

// The sprite table is only a fallback in get_graphic, so a kind's own table wins on a shared name
// such as "size".
const PropertyTable<Reading, SpriteGraphic> kSpriteGetters = {
    {"origin", [](const Reading& r, SpriteGraphic& g) { r.out.set(0, point_value(g.origin())); }},
    {"angle", [](const Reading& r, SpriteGraphic& g) { r.out.set(0, number_value(g.angle())); }},
    {"scale",
     [](const Reading& r, SpriteGraphic& g) { r.out.set(0, row_value({g.scale()[0], g.scale()[1]})); }},
    {"rect", [](const Reading& r, SpriteGraphic& g) { r.out.set(0, rect_value(g.rect())); }},
};

// ---- GDI shapes ----

MxArray vertices_value(const PolygonGraphic& p) {
  // Builds an n-by-2 matrix in MATLAB's column-major order: x fills the first column and y, at
  // offset n, the second. The row count follows x alone, so a short y is padded with zeros, e.g. x
  // {1,2,3} and y {4,5} give [1 4; 2 5; 3 0].
  const size_t n = p.x().size();
  MxArray xy(mxCreateDoubleMatrix(n, 2, mxREAL));
  double* out = mxGetPr(xy.get());
  for (size_t k = 0; k < n; ++k) {
    out[k] = p.x()[k];
    out[k + n] = k < p.y().size() ? p.y()[k] : 0.0;
  }
  return xy;
}

// startdegree, centerangle and vertex set an output only when the shape is a pie or a polygon. For
// any other GDI shape the name still matches, so the lookup stops there and the call returns
// nothing.
const PropertyTable<Reading, GdiGraphic> kShapeGetters = {
    {"size", [](const Reading& r, GdiGraphic& g) { r.out.set(0, size_value(g.size())); }},
    {"edgecolor", [](const Reading& r, GdiGraphic& g) { r.out.set(0, color_out(g.pen().color)); }},
    {"facecolor", [](const Reading& r, GdiGraphic& g) { r.out.set(0, color_out(g.brush().color)); }},
    {"startdegree",
     [](const Reading& r, GdiGraphic& g) {
       if (auto* pie = dynamic_cast<PieGraphic*>(&g)) r.out.set(0, number_value(pie->startdegree()));
     }},
    {"centerangle",
     [](const Reading& r, GdiGraphic& g) {
       if (auto* pie = dynamic_cast<PieGraphic*>(&g)) r.out.set(0, number_value(pie->centerangle()));
     }},
    {"vertex",
     [](const Reading& r, GdiGraphic& g) {
       if (auto* polygon = dynamic_cast<PolygonGraphic*>(&g)) r.out.set(0, vertices_value(*polygon));
     }},
};

// ---- bitmaps, lines and text ----

const PropertyTable<Reading, BitmapGraphic> kBitmapGetters = {
    {"size", [](const Reading& r, BitmapGraphic& b) { r.out.set(0, size_value(b.imagesize())); }},
};

// Line graphics have no sprite fallback in get_graphic, so origin, angle, scale and rect return
// nothing for them.
const PropertyTable<Reading, LineGraphic> kLineGetters = {
    {"linetype", [](const Reading& r, LineGraphic& l) { r.out.set(0, number_value(l.linetype())); }},
    {"color", [](const Reading& r, LineGraphic& l) { r.out.set(0, color_out(l.color())); }},
    // Where the next point goes in the line's ring.
    {"size", [](const Reading& r, LineGraphic& l) { r.out.set(0, number_value(l.count())); }},
};

// Only single flags have names, so a combined value such as 3 (bold and italic) reads "unknown"
// while named_value still returns 3 as the second output.
const char* font_type_name(int flags) {
  switch (flags) {
    case 0: return "normal";
    case 1: return "bold";
    case 2: return "italic";
    case 4: return "underline";
    case 8: return "strikeout";
    default: return "unknown";
  }
}

// 1, 2 and 3 name the alignments; anything else is unknown.
const char* alignment_name(int value, const char* first, const char* second, const char* third) {
  switch (value) {
    case 1: return first;
    case 2: return second;
    case 3: return third;
    default: return "unknown";
  }
}

// size, text and the font, alignment and colour entries are tried before the sprite table. Text
// therefore gets its own size here rather than the sprite's rect-based values.
const PropertyTable<Reading, UserText> kTextGetters = {
    {"size", [](const Reading& r, UserText& t) { r.out.set(0, size_value(t.size())); }},
    {"text", [](const Reading& r, UserText& t) { r.out.set(0, text_array(t.text())); }},
    {"fontsize", [](const Reading& r, UserText& t) { r.out.set(0, number_value(t.font().size)); }},
    {"fontface", [](const Reading& r, UserText& t) { r.out.set(0, text_array(t.font().face)); }},
    {"fonttype",
     [](const Reading& r, UserText& t) { named_value(r, font_type_name(t.font().flags), t.font().flags); }},
    {"halign",
     [](const Reading& r, UserText& t) {
       named_value(r, alignment_name(t.halign(), "left", "center", "right"), t.halign());
     }},
    {"valign",
     [](const Reading& r, UserText& t) {
       named_value(r, alignment_name(t.valign(), "top", "middle", "bottom"), t.valign());
     }},
    {"color", [](const Reading& r, UserText& t) { r.out.set(0, color_out(t.color())); }},
    {"bgcolor", [](const Reading& r, UserText& t) { r.out.set(0, color_out(t.bgcolor())); }},
};

// Returns false when the graphic is not a T, which lets get_graphic move on to the next table.
// Otherwise it returns whatever apply reports for the name.
template <class T>
bool apply_if(const PropertyTable<Reading, T>& table, const std::string& name, const Reading& r, Graphic& g) {
  T* object = dynamic_cast<T*>(&g);
  return object && apply(table, name, r, *object);
}

// Lookup order is: the common table, then the kind's own table (or the movie getter), then the
// sprite table. A name found earlier is never looked up later. Kinds not listed in the switch
// answer only active and zorder.
void get_graphic(const std::string& name, const Reading& r, Graphic& g) {
  if (apply(kGraphicGetters, name, r, g)) return;
  switch (g.kind()) {
    case kGdiKind:
      if (!apply_if(kShapeGetters, name, r, g)) apply_if(kSpriteGetters, name, r, g);
      break;
    case kBitmapKind:
      if (!apply_if(kBitmapGetters, name, r, g)) apply_if(kSpriteGetters, name, r, g);
      break;
    case kMovieKind:
      if (!get_movie_property(name, r, g)) apply_if(kSpriteGetters, name, r, g);
      break;
    case kLineKind: apply_if(kLineGetters, name, r, g); break;
    case kTextKind:
      if (!apply_if(kTextGetters, name, r, g)) apply_if(kSpriteGetters, name, r, g);
      break;
    default: break;
  }
}

// ---- sounds and LED objects ----

double sample_rate(SoundEx& s) {
  // Without a format the rate reads 0, and sound_info likewise reports 0 channels and 0 bits.
  const WAVEFORMATEX* f = s.format();
  return f ? f->nSamplesPerSec : 0.0;
}

// Gathers every sound property into one struct, so "info" costs several calls on the sound where a
// single getter costs one.
MxArray sound_info(SoundEx& s) {
  const WAVEFORMATEX* f = s.format();
  return StructBuilder()
      .add("Active", logical_value(s.isactive()))
      .add("Duration", number_value(s.duration()))
      .add("CurrentPosition", number_value(s.currentposition()))
      .add("IsPlaying", logical_value(s.isplaying()))
      .add("Looping", logical_value(s.looping()))
      .add("Collective", logical_value(s.iscollective()))
      .add("Frequency", number_value(sample_rate(s)))
      .add("Channel", number_value(f ? f->nChannels : 0))
      .add("BitsPerSample", number_value(f ? f->wBitsPerSample : 0))
      .make();
}

// These names only cover audio sounds; an LED object with the same name is answered by kLedGetters
// instead.
const PropertyTable<Reading, SoundEx> kSoundGetters = {
    {"active", [](const Reading& r, SoundEx& s) { r.out.set(0, logical_value(s.isactive())); }},
    {"looping", [](const Reading& r, SoundEx& s) { r.out.set(0, logical_value(s.looping())); }},
    {"isplaying", [](const Reading& r, SoundEx& s) { r.out.set(0, logical_value(s.isplaying())); }},
    {"collective", [](const Reading& r, SoundEx& s) { r.out.set(0, logical_value(s.iscollective())); }},
    {"duration", [](const Reading& r, SoundEx& s) { r.out.set(0, number_value(s.duration())); }},
    {"currentposition", [](const Reading& r, SoundEx& s) { r.out.set(0, number_value(s.currentposition())); }},
    {"frequency", [](const Reading& r, SoundEx& s) { r.out.set(0, number_value(sample_rate(s))); }},
    {"info", [](const Reading& r, SoundEx& s) { r.out.set(0, sound_info(s)); }},
};

// The device sends its temperatures big-endian.
uint16_t from_network_order(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }

// Always returns four values, each byte-swapped from the device's order, so a raw 0x1900 reads 25.
// The buffer starts at zero before the device fills it.
MxArray temperatures(LedObject& led) {
  uint16_t values[4] = {};
  led.temperature(values);
  MxArray row(mxCreateDoubleMatrix(1, 4, mxREAL));
  for (int k = 0; k < 4; ++k) mxGetPr(row.get())[k] = from_network_order(values[k]);
  return row;
}

// Returns a 1-by-N cell row of device names, which is empty when none are enumerated. mxSetCell
// takes ownership of each name array, so the wrapper releases it.
MxArray device_names(LedObject& led) {
  std::vector<LedDeviceRecord> devices;
  led.enumerate(devices);
  MxArray names(mxCreateCellMatrix(1, devices.size()));
  for (size_t k = 0; k < devices.size(); ++k) mxSetCell(names.get(), k, text_array(devices[k].name).release());
  return names;
}

const PropertyTable<Reading, LedObject> kLedGetters = {
    {"active", [](const Reading& r, LedObject& led) { r.out.set(0, logical_value(led.isactive())); }},
    {"isplaying", [](const Reading& r, LedObject& led) { r.out.set(0, logical_value(led.isplaying())); }},
    {"good", [](const Reading& r, LedObject& led) { r.out.set(0, logical_value(led.good())); }},
    {"temperature", [](const Reading& r, LedObject& led) { r.out.set(0, temperatures(led)); }},
    {"enumerate", [](const Reading& r, LedObject& led) { r.out.set(0, device_names(led)); }},
};

// The LED objects come from their own library: they are reached through
// the LED interface alone, by their kind.
void get_sound(const std::string& name, const Reading& r, Sound& sound) {
  // The static_casts rest on kind() naming the concrete class. A sound of any other kind matches
  // neither test and returns nothing.
  if (sound.kind() == kAudioSound) apply(kSoundGetters, name, r, static_cast<SoundEx&>(sound));
  if (sound.kind() == kLedSound) apply(kLedGetters, name, r, static_cast<LedObject&>(sound));
}

}  // namespace

// Inputs are the object id and an optional property name; a missing name leaves name empty.
void get_property(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  Outputs out(nlhs, plhs);
  const double id_value = in.number(0);
  std::string name;
  if (in.has(1)) {
    // The type check runs before the engine is touched, so a bad name fails without any lookup.
    if (!mxIsChar(in.array(1))) throw ArgumentError("Input 2 must be a property name.");
    name = in.text(1);
  }
  pictor& e = engine();
  // Only NaN compares unequal to itself, so a NaN id returns no output.
  if (id_value != id_value) return;
  const uint64_t id = truncate_to_uint64(id_value);
  const Reading reading{in, out};
  // Graphics are searched first, so an id found among them is never looked up among the sounds.
  if (Graphic* g = e.FindGraphic(id))
    get_graphic(name, reading, *g);
  else if (Sound* sound = e.FindSound(id))
    get_sound(name, reading, *sound);
}

}  // namespace stimgate
