// Index 6: a named property set on a list of stimulus objects. Each id is
// looked up among the graphics first, then among the sounds; the setters do
// not rebuild, so the graphics rebuild when next drawn. An error ends the
// list: the ids before it keep what they were given.
#include "LedProperties.h"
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
#include "pictor_error.h"

#include <cstdint>
#include <limits>

namespace stimgate {

namespace {

// NaN is the only double that compares unequal to itself; the setters use this so a NaN element
// leaves the property as it was.
bool is_nan(double v) { return v != v; }

// A whole number within 32 bits that a count or size may take; NaN, negative
// and out-of-range values give none.
bool fits_uint32(double v) { return v >= 0.0 && v < 4294967296.0; }
// Both bounds are exclusive, so after truncation toward zero the result stays in int32; for
// example -2147483648.5 passes and truncates to -2147483648, while NaN fails both comparisons.
bool fits_int32(double v) { return v > -2147483649.0 && v < 2147483648.0; }

// ---- every graphic ----

SpriteGraphic* sprite_of(Graphic& g) { return dynamic_cast<SpriteGraphic*>(&g); }

// An n-by-2 value of a graphic other than a line; a row with a NaN is
// skipped.
template <class Op>
void set_sprite_pair(const Setting& s, Graphic& g, const char* empty_text, const char* shape_text, Op op) {
  // Graphics that are not sprites, such as lines, give no sprite here and ignore the name without
  // an error.
  SpriteGraphic* sprite = sprite_of(g);
  if (!sprite) return;
  // Only the id's row is read; an empty value and a value that is not n-by-2 raise their own texts
  // before any object changes.
  const auto [x, y] = s.value.row(s.position, empty_text, shape_text);
  if (!is_nan(x) && !is_nan(y)) op(*sprite, x, y);
}

// These names are tried on every graphic before the table of its kind, so a kind table entry with
// one of these names would never run.
const PropertyTable<Setting, Graphic> kGraphicSetters = {
    {"active", [](const Setting& s, Graphic& g) { g.activate(s.value.flag(s.position, "Active cannot be empty.")); }},
    {"origin",
     [](const Setting& s, Graphic& g) {
       set_sprite_pair(s, g, "Origin cannot be empty.", "Origin must be n-by-2.",
                       [](SpriteGraphic& sprite, double x, double y) {
                         // Each coordinate is truncated toward zero: a row [10.9 -3.7] gives the
                         // point (10, -3).
                         sprite.origin(Point(truncate_to_int32(x), truncate_to_int32(y)), false);
                       });
     }},
    {"scale",
     [](const Setting& s, Graphic& g) {
       set_sprite_pair(s, g, "Scale cannot be empty.", "Scale must be n-by-2.",
                       [](SpriteGraphic& sprite, double x, double y) {
                         // The scale goes to the sprite as a two-element float array, x first, so
                         // doubles lose precision beyond float.
                         const float scale[2] = {float(x), float(y)};
                         sprite.scale(scale, false);
                       });
     }},
    {"angle",
     [](const Setting& s, Graphic& g) {
       SpriteGraphic* sprite = sprite_of(g);
       if (!sprite) return;
       const double a = s.value.number(s.position, "Angle cannot be empty.");
       if (!is_nan(a)) sprite->angle(float(a), false);
     }},
    {"zorder",
     [](const Setting& s, Graphic& g) {
       const double z = s.value.number(s.position, "zorder cannot be empty.");
       // NaN and negative values leave the z-order as it was; 2.7 becomes 2.
       if (!is_nan(z) && z >= 0) g.zorder(truncate_to_uint64(z));
     }},
};

// ---- GDI shapes ----

void set_pen(GdiGraphic& g, const OptionalColor& c) {
  // A colour of none and a real colour take different fixed pen arguments; only the real branch
  // passes the given colour.
  if (c.none)
    g.pen(5, 0, Color(0u), false);
  else
    g.pen(0, 1, c.color, false);
}

void set_brush(GdiGraphic& g, const OptionalColor& c) {
  // As with the pen, none takes a fixed form with a zero colour and a real colour is passed
  // through as given.
  if (c.none)
    g.brush(1, Color(0u), 6, false);
  else
    g.brush(0, c.color, 6, false);
}

// An angle of a pie, in degrees; NaN leaves it.
void set_pie_angle(const Setting& s, GdiGraphic& g, const char* empty_text, void (PieGraphic::*set)(double, bool)) {
  // Only pies take the two angle names; other GDI shapes ignore them.
  auto* pie = dynamic_cast<PieGraphic*>(&g);
  if (!pie) return;
  const double degrees = s.value.number(s.position, empty_text);
  if (!is_nan(degrees)) (pie->*set)(degrees, false);
}

// set_graphic only consults this table for graphics of the GDI kind that are GdiGraphic objects.
const PropertyTable<Setting, GdiGraphic> kShapeSetters = {
    {"edgecolor", [](const Setting& s, GdiGraphic& g) { set_pen(g, s.value.color(s.position)); }},
    {"facecolor", [](const Setting& s, GdiGraphic& g) { set_brush(g, s.value.color(s.position)); }},
    {"color",
     [](const Setting& s, GdiGraphic& g) {
       // Read once and given to both the pen and the brush so edge and face get the same colour,
       // or both get none.
       const OptionalColor c = s.value.color(s.position);
       set_pen(g, c);
       set_brush(g, c);
     }},
    {"size",
     [](const Setting& s, GdiGraphic& g) {
       const auto [w, h] = s.value.row(s.position, "Size cannot be empty.", "Size must be n-by-2.");
       // Both values must lie in [0, 2^32), or the whole row is ignored; NaN fails the test as
       // well. [100.7 50] gives 100 by 50, while [100 -1] changes nothing.
       if (!fits_uint32(w) || !fits_uint32(h)) return;
       g.size(Size(uint32_t(w), uint32_t(h)), false);
     }},
    {"startdegree",
     [](const Setting& s, GdiGraphic& g) {
       set_pie_angle(s, g, "StartDegree cannot be empty.", &PieGraphic::startdegree);
     }},
    {"centerangle",
     [](const Setting& s, GdiGraphic& g) {
       set_pie_angle(s, g, "CenterAngle cannot be empty.", &PieGraphic::centerangle);
     }},
    {"vertex",
     [](const Setting& s, GdiGraphic& g) {
       auto* polygon = dynamic_cast<PolygonGraphic*>(&g);
       if (!polygon) return;
       // Every element of the value and of the second value is used, not the id's element, so
       // every polygon in the list gets the same vertices.
       const std::vector<double>& x = s.value.numbers();
       const std::vector<double>& y = s.second.numbers();
       // The lengths are compared before emptiness, so an empty x with a non-empty y raises the
       // length text.
       if (x.size() != y.size()) throw pictor_error("X & Y must have the same length.");
       if (x.empty()) throw pictor_error("Vertex cannot be empty.");
       polygon->vertex(x.data(), y.data(), x.size(), false);
     }},
};

// ---- bitmaps ----

// The new image's pixels: width x height 32-bit values, all of them there.
const void* bitmap_pixels(const mxArray* pixels, Size size) {
  // Computed in 64 bits so width x height x 4 cannot wrap; 1920 by 1080 needs 8,294,400 bytes.
  const uint64_t needed = uint64_t(size.width) * size.height * 4;
  // Counted in bytes, so any real numeric class can carry the pixels: a uint8 array needs four
  // elements per pixel and a uint32 array needs one.
  const uint64_t given = uint64_t(mxGetNumberOfElements(pixels)) * mxGetElementSize(pixels);
  if (size.width == 0 || size.height == 0 || !mxIsNumeric(pixels) || mxIsComplex(pixels) || given < needed)
    throw ArgumentError("Bitmap needs a size of at least [1 1] and width x height 32-bit pixels.");
  return mxGetData(pixels);
}

const PropertyTable<Setting, BitmapGraphic> kBitmapSetters = {
    {"bitmap",
     [](const Setting& s, BitmapGraphic& b) {
       // The size comes from the value and the pixels from the second value; a bad pixel array
       // throws before the bitmap is touched.
       const Size size = size_of(s.value.array());
       const void* pixels = bitmap_pixels(s.second.array(), size);
       // The origin is read before the pixels and rects change and is set again last, so the image
       // keeps the origin it had.
       const Point origin = b.origin();
       b.setpixels(size, static_cast<const uint32_t*>(pixels));
       // The source and destination rects both cover the whole new image from (0, 0).
       const Rect whole(0, 0, int32_t(size.width), int32_t(size.height));
       b.sourcerect(whole, false);
       b.rect(whole, false);
       b.origin(origin, false);
     }},
};

// ---- lines ----

// A 2-by-n int32 matrix of x and y, n of at least 1, as points. An empty
// value of any class (MATLAB's [] is a double) has no points to add.
std::vector<Point> points_of(const mxArray* a) {
  if (mxIsEmpty(a)) throw pictor_error("AddPoint cannot be empty.");
  if (!mxIsInt32(a) || mxIsComplex(a)) throw ArgumentError("AddPoint must be a 2-by-n int32 matrix.");
  // A 2-D array with exactly two rows and no more than the line's capacity in columns; a 3-by-n or
  // 2-by-n-by-2 array raises the shape text.
  if (mxGetNumberOfDimensions(a) != 2 || mxGetM(a) != 2 || mxGetN(a) > LineGraphic::kMaxCapacity)
    throw ArgumentError("AddPoint must be a 2-by-n int32 matrix.");
  const int32_t* xy = static_cast<const int32_t*>(mxGetData(a));
  std::vector<Point> points(mxGetN(a));
  // MATLAB stores the matrix by columns, so column k is xy[2k] then xy[2k+1]; [1 3; 2 4] gives the
  // points (1, 2) and (3, 4).
  for (size_t k = 0; k < points.size(); ++k) points[k] = Point(xy[2 * k], xy[2 * k + 1]);
  return points;
}

const PropertyTable<Setting, LineGraphic> kLineSetters = {
    {"color",
     [](const Setting& s, LineGraphic& line) {
       OptionalColor c = s.value.color(s.position);
       // A colour of none leaves the line's colour as it was.
       if (c.none) return;
       // Opaque as at creation: the line's alpha test drops see-through points.
       c.color.a = 255;
       line.color(c.color);
     }},
    {"addpoint",
     [](const Setting& s, LineGraphic& line) {
       const std::vector<Point> points = points_of(s.value.array());
       // The points come from the whole value, so every line in the list gets the same points.
       line.addpoint(uint32_t(points.size()), points.data());
     }},
    {"clear", [](const Setting&, LineGraphic& line) { line.clear(); }},
    {"linetype",
     [](const Setting& s, LineGraphic& line) {
       const double t = s.value.number(s.position, "LineType cannot be empty.");
       // Only 0 through 1 are taken, truncated: 0.5 gives 0, 1 gives 1, and NaN or 2 change
       // nothing.
       if (t >= 0 && t <= 1) line.linetype(int32_t(t));
     }},
};

// ---- text ----

std::string text_value(const PropertyValue& v) {
  const mxArray* a = v.array();
  // A non-text value raises an error instead of being converted to text.
  if (!mxIsChar(a)) throw ArgumentError("Input 3 must be a text.");
  return text_of(a);
}

template <int Style>
void font_style(const Setting&, UserText& t) {
  // The value is not read at all; the style number comes from the table entry that names the
  // instance.
  t.fontstyle(Style, false);
}

const PropertyTable<Setting, UserText> kTextSetters = {
    {"color",
     [](const Setting& s, UserText& t) {
       const OptionalColor c = s.value.color(s.position);
       if (!c.none) t.color(c.color, false);
     }},
    {"bgcolor",
     [](const Setting& s, UserText& t) {
       const OptionalColor c = s.value.color(s.position);
       if (!c.none) t.bgcolor(c.color, false);
     }},
    {"text", [](const Setting& s, UserText& t) { t.text(text_value(s.value), false); }},
    {"fontface", [](const Setting& s, UserText& t) { t.fontface(text_value(s.value), false); }},
    {"fontsize",
     [](const Setting& s, UserText& t) {
       const double points = s.value.number(s.position, "FontSize cannot be empty.");
       // Zero, negative, NaN and values beyond int32 leave the size as it was; 12.9 becomes 12.
       if (points > 0 && fits_int32(points)) t.fontsize(int(points), false);
     }},
    {"normal", &font_style<0>},
    {"bold", &font_style<1>},
    {"italic", &font_style<2>},
    {"underline", &font_style<4>},
    {"strikeout", &font_style<8>},
    {"halign", [](const Setting& s, UserText& t) { t.halign(truncate_to_int32(s.value.scalar()), false); }},
    {"valign", [](const Setting& s, UserText& t) { t.valign(truncate_to_int32(s.value.scalar()), false); }},
};

// ---- sounds and LED objects ----

const PropertyTable<Setting, SoundEx> kSoundSetters = {
    {"seek",
     [](const Setting& s, SoundEx& sound) {
       const double seconds = s.value.number(s.position, "Seek cannot be empty.");
       // NaN and negative times leave the position as it was.
       if (!is_nan(seconds) && seconds >= 0) sound.seek(seconds);
     }},
    {"looping",
     [](const Setting& s, SoundEx& sound) { sound.looping(s.value.flag(s.position, "Looping cannot be empty.")); }},
    {"collective",
     [](const Setting& s, SoundEx& sound) {
       sound.collective(s.value.flag(s.position, "Collective cannot be empty."));
     }},
};

// A numeric value as a matrix: rows and columns of a 2-D array; an array of
// more dimensions has no shape the LED object takes.
LedMatrix led_matrix(const PropertyValue& v) {
  LedMatrix m;
  // The values are in MATLAB's column order; rows and columns are only filled for a 2-D array, so
  // an array of more dimensions keeps LedMatrix's own defaults for them.
  m.values = v.numbers();
  const mxArray* a = v.array();
  if (mxGetNumberOfDimensions(a) == 2) {
    m.rows = mxGetM(a);
    m.columns = mxGetN(a);
  }
  return m;
}

const PropertyTable<Setting, LedObject> kLedSetters = {
    {"play", [](const Setting&, LedObject& led) { led.play(); }},
    {"clear", [](const Setting&, LedObject& led) { led.clear(); }},
    {"loadfile",
     [](const Setting& s, LedObject& led) { load_led_pattern(led, led_matrix(s.value), s.second.scalar()); }},
    {"intensity", [](const Setting& s, LedObject& led) { set_led_intensity(led, led_matrix(s.value)); }},
    {"period",
     [](const Setting& s, LedObject& led) {
       // One period is used for every LED object of the list, from the value's first element.
       const double period = s.value.scalar();
       // The device's period is 16 bits wide.
       if (!(period >= 0 && period < 65536)) throw ArgumentError("Period must be between 0 and 65535.");
       // The test is written as a negation so that NaN also raises the error; 65535.9 passes and
       // becomes 65535.
       led.setperiod(uint16_t(period));
     }},
    {"max_intensity",
     [](const Setting& s, LedObject& led) {
       const double limit = s.value.scalar();
       // A NaN limit would let every intensity through.
       if (is_nan(limit)) throw ArgumentError("Max_intensity must be a number.");
       // The limit is stored on the object directly and is not checked against any range other
       // than NaN.
       led.max_intensity = limit;
     }},
};

template <class T>
void apply_if(const PropertyTable<Setting, T>& table, const std::string& name, const Setting& s, Graphic& g) {
  // The cast guards against a kind number that does not match the object's class; a mismatch
  // ignores the name.
  if (T* object = dynamic_cast<T*>(&g)) apply(table, name, s, *object);
}

void set_graphic(const std::string& name, const Setting& s, Graphic& g) {
  // Names found in the table shared by all graphics end the lookup here, so a kind's table is only
  // consulted for the rest.
  if (apply(kGraphicSetters, name, s, g)) return;
  switch (g.kind()) {
    case kGdiKind: apply_if(kShapeSetters, name, s, g); break;
    case kBitmapKind: apply_if(kBitmapSetters, name, s, g); break;
    // The movie's result is not used, so a name the movie does not know is ignored here, as in the
    // other tables.
    case kMovieKind: set_movie_property(name, s, g); break;
    case kLineKind: apply_if(kLineSetters, name, s, g); break;
    case kTextKind: apply_if(kTextSetters, name, s, g); break;
    default: break;
  }
}

// The LED objects come from their own library: they are reached through
// the LED interface alone, by their kind.
void set_sound(const std::string& name, const Setting& s, Sound& sound) {
  // "active" applies to every sound, whatever its kind, before the kind tables are consulted.
  if (name == "active") {
    sound.activate(s.value.flag(s.position, "Active cannot be empty."));
    return;
  }
  // The static casts rely on kind() matching the real class, since no runtime check is made.
  if (sound.kind() == kAudioSound) apply(kSoundSetters, name, s, static_cast<SoundEx&>(sound));
  if (sound.kind() == kLedSound) apply(kLedSetters, name, s, static_cast<LedObject&>(sound));
}

}  // namespace

void set_property(int, mxArray*[], int nrhs, const mxArray* prhs[]) {
  const Args in(nrhs, prhs);
  // The ids come as doubles; NaN ids are skipped and the others are truncated toward zero.
  const std::vector<double> ids = in.doubles(0);
  if (!mxIsChar(in.array(1))) throw ArgumentError("Input 2 must be a property name.");
  const std::string name = in.text(1);
  // Both values are shared by every id of the list, so each is converted at most once however many
  // ids read it.
  const PropertyValue value(in, 2), second(in, 3);
  pictor& e = engine();
  for (size_t i = 0; i < ids.size(); ++i) {
    if (is_nan(ids[i])) continue;
    const uint64_t id = truncate_to_uint64(ids[i]);
    // The position is the id's index in the whole list, NaN ids included, so ids [NaN 5] with
    // values [10 20] give id 5 the 20.
    const Setting setting{value, second, i};
    // An id that is neither a graphic nor a sound is skipped without an error.
    if (Graphic* g = e.FindGraphic(id))
      set_graphic(name, setting, *g);
    else if (Sound* sound = e.FindSound(id))
      set_sound(name, setting, *sound);
  }
}

}  // namespace stimgate
