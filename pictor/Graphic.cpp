/*
 * Implements the base every graphic shares. At construction a graphic registers as observer with
 * the subject and control screens it is drawn on, and update() forwards their viewport and device
 * notifications to the subclass hooks. push and pop keep a stack of activity and z-order. The map
 * functions convert subject pixels to a screen's pixels. Each asks placement() for an offset and
 * scale chosen from the mask and the graphic's screens, then rounds through the same float
 * scaling.
 */
#include "Graphic.h"

#include <cmath>

#include "Drawable.h"
#include "pictor.h"

namespace {

bool HasDevice(Drawable* screen) { return screen && screen->device(); }

// trunc(c * scale + 0.5) in 32-bit floats, like every placement of the
// library, so that one point maps to one pixel wherever it is mapped.
int32_t Scaled(int64_t c, float scale) {
  float v = std::trunc(static_cast<float>(c) * scale + 0.5f);
  // A result outside the int32 range, or NaN, becomes 0 so the conversion stays defined. Example:
  // c 3 at scale 1.5 gives trunc(5.0) = 5.
  if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
  return static_cast<int32_t>(v);
}

uint32_t ScaledSize(uint32_t c, float scale) {
  float v = std::trunc(static_cast<float>(c) * scale + 0.5f);
  // Sizes are unsigned, so a negative or too large result also becomes 0.
  if (!(v >= 0.0f && v < 4294967296.0f)) return 0;
  return static_cast<uint32_t>(v);
}

}  // namespace

const char* GraphicKindName(int kind) {
  switch (kind) {
    case kGdiKind: return "GDI";
    case kBitmapKind: return "BITMAP";
    case kMovieKind: return "MOVIE";
    case kLineKind: return "LINE";
    case kTextKind: return "TEXT";
    default: return "";
  }
}

Graphic::Graphic(int kind, int screens) : kind_(kind), screens_(screens) {
  Drawable* subject = pictor::SubjectScreen();
  Drawable* control = pictor::ControlScreen();
  // Only a screen that exists and has a device gets the graphic as observer, but the destructor
  // detaches from both screens regardless.
  if ((screens & kOnSubject) && HasDevice(subject)) subject->attach(this);
  if ((screens & (kOnControlMapped | kOnControlOwn)) && HasDevice(control)) control->attach(this);
}

Graphic::~Graphic() {
  if (Drawable* subject = pictor::SubjectScreen()) subject->detach(this);
  if (Drawable* control = pictor::ControlScreen()) control->detach(this);
}

// Codes other than the three screen notifications are ignored.
void Graphic::update(Observable* sender, int code, void* arg, Observer*) {
  switch (code) {
    case kViewportChanged: onviewport(sender, arg); break;
    case kDeviceLost: ondevicelost(sender, arg); break;
    case kDeviceReset: ondevicereset(sender, arg); break;
    default: break;
  }
}

void Graphic::push() { saved_.emplace_back(isactive(), zorder_); }

void Graphic::pop() {
  if (saved_.empty()) return;
  // Restoring through activate() lets a subclass's override decide the final state, for example
  // refusing activation.
  auto [active, zorder] = saved_.back();
  activate(active);
  zorder_ = zorder;
  saved_.pop_back();
}

Graphic::Placement Graphic::placement(int mask) const {
  Placement p;
  Drawable* subject = pictor::SubjectScreen();
  Drawable* control = pictor::ControlScreen();
  // k is the mask limited to the graphic's screens, and only an exact 1 or 2 sets a placement.
  // With kControlPlacement (6), a graphic with only kOnControlMapped gets k 2 and is mirrored. A
  // graphic with only kOnControlOwn gets 4, and one with both gets 6; those two keep scale 1 and
  // offset 0.
  int k = mask & screens_;
  if (k == kOnSubject) {
    if (subject) {
      p.ox = subject->viewport.left;
      p.oy = subject->viewport.top;
    }
  } else if (k == kOnControlMapped) {
    if (subject && control) {
      const Rect& sv = subject->viewport;
      const Rect& cv = control->viewport;
      // A subject viewport without extent cannot be mirrored: keep scale 1
      // rather than divide by zero.
      if (sv.width() != 0) p.sx = static_cast<float>(cv.width()) / static_cast<float>(sv.width());
      // Example: a subject viewport 1920 wide and a control viewport 960 wide give sx 0.5, so x
      // 100 maps to 50 plus the control viewport's left.
      if (sv.height() != 0) p.sy = static_cast<float>(cv.height()) / static_cast<float>(sv.height());
    }
    if (control) {
      p.ox = control->viewport.left;
      p.oy = control->viewport.top;
    }
  }
  return p;
}

Point Graphic::mappoint(Point pt, int mask) {
  Placement p = placement(mask);
  return Point(Scaled(pt.x, p.sx) + p.ox, Scaled(pt.y, p.sy) + p.oy);
}

Size Graphic::mapsize(Size s, int mask) {
  Placement p = placement(mask);
  return Size(ScaledSize(s.width, p.sx), ScaledSize(s.height, p.sy));
}

Rect Graphic::maprect(Rect r, int mask) {
  Point tl = mappoint(Point(r.left, r.top), mask);
  // Only the top-left is mapped as a point. The right and bottom edges come from adding the scaled
  // extent, so a rect's size rounds the same way as mapsize.
  Size s = mapsize(Size(static_cast<uint32_t>(r.width()), static_cast<uint32_t>(r.height())), mask);
  return Rect(tl.x, tl.y, tl.x + static_cast<int32_t>(s.width), tl.y + static_cast<int32_t>(s.height));
}

Rect Graphic::mapextent(Rect r, int mask) {
  // Keeps the rect's corner as given and scales only its width and height.
  Size s = mapsize(Size(static_cast<uint32_t>(r.width()), static_cast<uint32_t>(r.height())), mask);
  return Rect(r.left, r.top, r.left + static_cast<int32_t>(s.width), r.top + static_cast<int32_t>(s.height));
}
