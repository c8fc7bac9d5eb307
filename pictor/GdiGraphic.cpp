/*
 * Draws script-made 2-D shapes and text with GDI into a memory DIB and hands the pixels to a
 * Direct3D quad for each screen the graphic appears on. Each GdiQuad owns one memory context and
 * its top-down 32-bit DIB, and selects pens, brushes and fonts from process-wide caches keyed by
 * their parameters, so quads with the same settings share one GDI object. A change of size, pen,
 * brush, font or inversion updates every GdiQuad and marks the graphic dirty. The next draw, or a
 * rebuildnow call, fills each DIB with the key colour, lets gdidraw paint, and places the quads.
 * Viewport changes repaint the control quad, and device loss and reset release and restore both
 * quads' device resources.
 */
#include "GdiGraphic.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

#include "Drawable.h"
#include "Win32Failure.h"
#include "pictor.h"

namespace {

// GDI styles by the index a script gives.
constexpr int kPenStyles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
// An index outside a table falls back through Lookup: a brush style of 5 gives BS_SOLID, a hatch
// of -1 gives 0.
constexpr int kBrushStyles[] = {BS_SOLID, BS_NULL, BS_HATCHED};
constexpr int kHatches[] = {HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS, HS_FDIAGONAL, HS_HORIZONTAL, HS_VERTICAL};

// Returns the table entry, or the fallback when the index is negative or not below N.
template <size_t N>
int Lookup(const int (&table)[N], int index, int otherwise) {
  return index >= 0 && size_t(index) < N ? table[index] : otherwise;
}

// Reports the call with the thread's last Win32 error, so cleanup before it must keep that code,
// as the SetLastError calls below do.
#define GDI_FAIL(call) PICTOR_WIN32_FAILURE(call, GetLastError())

// One cache of GDI objects by their key. Each object counts the quads that
// have it selected; past kMaxUnselected objects that nobody selects, those
// are deleted, which is safe because an object selected into no context
// can always go.
template <class Key, class Handle>
class ObjectCache {
public:
  // Eviction runs before the new entry is added, so the object being made is never among those
  // deleted. If the limit were 4 with 4 unselected objects, all 4 go, the new one counts as
  // unselected (1), and its first selection brings that back to 0.
  template <class Make>
  Handle select(const Key& key, Make make) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      if (unselected_ >= GdiQuad::kMaxUnselected) evict();
      it = entries_.emplace(key, Entry{make(), 0}).first;
      // std::map iterators stay valid when other entries are added or erased, so byHandle_ can
      // keep one per handle for deselect.
      byHandle_[it->second.handle] = it;
      ++unselected_;
    }
    // Only the first selection takes the object out of the unselected count.
    if (it->second.selections++ == 0) --unselected_;
    return it->second.handle;
  }

  // An unknown handle is ignored; when the last selection goes, the object becomes a candidate for
  // the next eviction.
  void deselect(Handle handle) {
    auto found = byHandle_.find(handle);
    if (found == byHandle_.end()) return;
    if (--found->second->second.selections == 0) ++unselected_;
  }

  // Deletes every object (the last quad has gone, so none is selected).
  void clear(const char* deleteCall) {
    // The members are emptied before any DeleteObject, so the cache is left empty even when a
    // deletion reports a failure part-way.
    std::map<Key, Entry> entries;
    entries.swap(entries_);
    byHandle_.clear();
    unselected_ = 0;
    for (auto& item : entries)
      if (!DeleteObject(item.second.handle)) GDI_FAIL(deleteCall);
  }

  size_t size() const { return entries_.size(); }
  size_t unselected() const { return unselected_; }

private:
  struct Entry {
    Handle handle;
    int selections;
  };

  void evict() {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.selections == 0) {
        byHandle_.erase(it->second.handle);
        DeleteObject(it->second.handle);
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
    unselected_ = 0;
  }

  std::map<Key, Entry> entries_;
  std::unordered_map<Handle, typename std::map<Key, Entry>::iterator> byHandle_;
  size_t unselected_ = 0;
};

// Puts the cached object of the key in place of the one of its kind that
// the context has selected: the context's own object goes back first, so
// that the old one is selected nowhere, then the new one is found or made
// and selected.
template <class Cache, class Handle, class Key, class Make>
void Reselect(HDC dc, Cache& cache, Handle& current, HGDIOBJ& original, const Key& key, const char* restoreCall,
              const char* selectCall, Make make) {
  // The context's own object goes back first, so the old cached object, now selected nowhere, may
  // itself be evicted by the select that follows.
  if (current) {
    if (!SelectObject(dc, original)) GDI_FAIL(restoreCall);
    cache.deselect(current);
    current = nullptr;
  }
  Handle chosen = cache.select(key, make);
  // SelectObject returns the object it replaced, or null on failure; a failure gives the selection
  // back, leaving current null and the original selected.
  HGDIOBJ previous = SelectObject(dc, chosen);
  if (!previous) {
    cache.deselect(chosen);
    GDI_FAIL(selectCall);
  }
  // original is taken only from the first replacement, so it is the context's own object and never
  // a cached one.
  if (!original) original = previous;
  current = chosen;
}

// Process-wide caches shared by every GdiQuad; liveQuads lets the last destructor delete every
// cached object.
struct Caches {
  ObjectCache<std::tuple<int, int, COLORREF>, HPEN> pens;
  ObjectCache<std::tuple<int, COLORREF, int>, HBRUSH> brushes;
  ObjectCache<std::tuple<std::string, int, int>, HFONT> fonts;
  int liveQuads = 0;
};
Caches g_caches;

}  // namespace

// Converts UTF-8 to UTF-16 in two passes, the first measuring; text the conversion rejects yields
// an empty string.
std::wstring GdiText(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &out[0], n);
  return out;
}

// ---- GdiQuad ----------------------------------------------------------------

size_t GdiQuad::CachedObjects() {
  return g_caches.pens.size() + g_caches.brushes.size() + g_caches.fonts.size();
}

size_t GdiQuad::UnselectedObjects() {
  return g_caches.pens.unselected() + g_caches.brushes.unselected() + g_caches.fonts.unselected();
}

GdiQuad::GdiQuad() {
  // A memory context; transparent background mode keeps text and hatch gaps from painting over the
  // key colour.
  hdc_ = CreateCompatibleDC(nullptr);
  if (!hdc_) GDI_FAIL("::CreateCompatableDC");
  if (!SetBkMode(hdc_, TRANSPARENT)) {
    // The SetBkMode error is kept across DeleteDC, so the report carries its code.
    DWORD code = GetLastError();
    DeleteDC(hdc_);
    SetLastError(code);
    GDI_FAIL("::SetBkMode");
  }
  // Counted only once the context is set up, so a failing constructor leaves the count as it was.
  ++g_caches.liveQuads;
}

// A destructor has nowhere to send a failure: what cannot be put back is
// left to the process's end.
GdiQuad::~GdiQuad() {
  try {
    restoreselections();
  } catch (const std::exception&) {
  }
  // The last quad to go deletes every cached object, whether or not its own restore succeeded.
  if (--g_caches.liveQuads == 0) {
    try {
      g_caches.pens.clear("::DeleteObject(hpen_)");
      g_caches.brushes.clear("::DeleteObject(hbrush_)");
      g_caches.fonts.clear("::DeleteObject(hfont_)");
    } catch (const std::exception&) {
    }
  }
}

// Each handle is cleared and deselected before its SelectObject, so a failing put-back still
// leaves the cache counts right.
void GdiQuad::restoreselections() {
  if (hpen_) {
    g_caches.pens.deselect(hpen_);
    hpen_ = nullptr;
    if (!SelectObject(hdc_, open_)) GDI_FAIL("::SelectObject(open_)");
  }
  if (hbrush_) {
    g_caches.brushes.deselect(hbrush_);
    hbrush_ = nullptr;
    if (!SelectObject(hdc_, obrush_)) GDI_FAIL("::SelectObject(obrush_");
  }
  if (hfont_) {
    g_caches.fonts.deselect(hfont_);
    hfont_ = nullptr;
    if (!SelectObject(hdc_, ofont_)) GDI_FAIL("::SelectObject(ofont_)");
  }
  releasebitmap();
  // hdc_ is cleared before DeleteDC so the context is never deleted twice.
  HDC dc = hdc_;
  hdc_ = nullptr;
  if (dc && !DeleteDC(dc)) GDI_FAIL("::DeleteObject(hdc_)");
}

// Fields are cleared before the GDI calls, so a failure leaves no handle to delete again, and a
// null pixels_ stops paint.
void GdiQuad::releasebitmap() {
  if (!hbm_) return;
  HBITMAP bitmap = hbm_;
  hbm_ = nullptr;
  pixels_ = nullptr;
  if (!SelectObject(hdc_, obm_)) GDI_FAIL("::SelectObject(obm_)");
  if (!DeleteObject(bitmap)) GDI_FAIL("::DeleteObject(hbm_)");
}

// The new DIB is made before the old one goes, so that a size GDI refuses
// leaves the quad with the picture it had.
void GdiQuad::texture(Size size) {
  // A zero side is raised to 1, so a 0×40 request makes a 1×40 DIB.
  if (size.width == 0) {
    OutputDebugStringA("GdiQuad::texture zero width ... setting to 1 pixel\n");
    size.width = 1;
  }
  if (size.height == 0) {
    OutputDebugStringA("GdiQuad::texture zero height ... setting to 1 pixel\n");
    size.height = 1;
  }
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = LONG(size.width);
  info.bmiHeader.biHeight = -LONG(size.height);  // top-down rows
  info.bmiHeader.biPlanes = 1;
  // 32 bits with BI_RGB gives one uint32_t per pixel in B, G, R, X byte order, as pixels_ exposes
  // it.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(hdc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) {
    DWORD code = GetLastError();
    if (bitmap) DeleteObject(bitmap);
    SetLastError(code);
    GDI_FAIL("::CreateDIBSection");
  }
  HGDIOBJ previous = SelectObject(hdc_, bitmap);
  if (!previous) {
    DWORD code = GetLastError();
    DeleteObject(bitmap);
    SetLastError(code);
    GDI_FAIL("::SelectObject(hbm_)");
  }
  HBITMAP old = hbm_;
  // obm_ keeps only the context's first bitmap; later textures replace the quad's own DIB, which
  // this select has already taken out of the context.
  if (!obm_) obm_ = previous;
  hbm_ = bitmap;
  pixels_ = static_cast<uint32_t*>(bits);
  size_ = size;
  if (old && !DeleteObject(old)) GDI_FAIL("::DeleteObject(hbm_)");
}

void GdiQuad::setpen(int style, int width, COLORREF color) {
  Reselect(hdc_, g_caches.pens, hpen_, open_, std::make_tuple(style, width, color), "::SelectObject(open_)",
           "::SelectObject(hpen_)", [&] {
             HPEN made;
             // PS_INSIDEFRAME becomes a geometric pen with flat ends and mitred joins; every other
             // style goes to CreatePen.
             if (style == PS_INSIDEFRAME) {
               LOGBRUSH lb = {BS_SOLID, color, 0};
               made = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER | PS_INSIDEFRAME, DWORD(width), &lb,
                                   0, nullptr);
             } else {
               made = CreatePen(style, width, color);
             }
             if (!made) GDI_FAIL("::CreatePen()");
             return made;
           });
}

void GdiQuad::setbrush(int style, COLORREF color, int hatch) {
  Reselect(hdc_, g_caches.brushes, hbrush_, obrush_, std::make_tuple(style, color, hatch), "::SelectObject(obrush_)",
           "::SelectObject(hbrush_)", [&] {
             // The hatch counts only for BS_HATCHED, yet stays in the cache key, so brushes
             // differing only by hatch are cached apart.
             LOGBRUSH lb = {UINT(style), color, ULONG_PTR(hatch)};
             HBRUSH made = CreateBrushIndirect(&lb);
             if (!made) GDI_FAIL("::CreateBrushIndirect()");
             return made;
           });
}

void GdiQuad::setfont(const std::string& face, int points, int flags) {
  Reselect(hdc_, g_caches.fonts, hfont_, ofont_, std::make_tuple(face, points, flags), "::SelectObject(ofont_)",
           "::SelectObject(hfont_)", [&] {
             // A negative height asks for that character height: 12 points at 96 dots per inch
             // gives -MulDiv(12, 96, 72) = -16. Flag bits 1, 2, 4 and 8 select bold, italic,
             // underline and strike-out.
             HFONT made = CreateFontW(-MulDiv(points, GetDeviceCaps(hdc_, LOGPIXELSY), 72), 0, 0, 0,
                                      (flags & 1) ? FW_BOLD : FW_NORMAL, (flags & 2) != 0, (flags & 4) != 0,
                                      (flags & 8) != 0, DEFAULT_CHARSET, OUT_OUTLINE_PRECIS, CLIP_DEFAULT_PRECIS,
                                      ANTIALIASED_QUALITY, DEFAULT_PITCH, GdiText(face).c_str());
             if (!made) GDI_FAIL("::CreateFont()");
             return made;
           });
}

void GdiQuad::setinvert(bool on) { invert_ = on; }

void GdiQuad::paint(GdiGraphic* graphic, D3dQuad* quad) {
  if (!pixels_) return;
  // Every pixel starts as the key colour, so whatever gdidraw leaves untouched still holds it when
  // the quad reads the pixels.
  std::fill(pixels_, pixels_ + size_t(size_.width) * size_.height, kGdiKeyColor);
  graphic->gdidraw(hdc_, size_);
  if (invert_) {
    RECT all = {0, 0, LONG(size_.width), LONG(size_.height)};
    InvertRect(hdc_, &all);
  }
  // GDI may batch drawing, so it is flushed before the DIB's bits are read.
  if (!GdiFlush()) GDI_FAIL("::GdiFlush");
  if (quad) quad->setkeyedpixels(size_, pixels_, kGdiKeyColor);
}

// ---- GdiGraphic -------------------------------------------------------------

GdiGraphic::GdiGraphic(int kind, Point centre, Size size, int screens)
    : SpriteGraphic(kind, screens, true), sizeRect_(0, 0, int32_t(size.width), int32_t(size.height)) {
  // A GdiQuad is made only for each quad the base class created; each gets a DIB sized by
  // mapextent for its placement and the current pen, brush and font.
  origin_ = centre;
  if (controlQuad_) controlGdi_ = std::make_unique<GdiQuad>();
  if (subjectQuad_) subjectGdi_ = std::make_unique<GdiQuad>();
  eachgdi([&](GdiQuad& q, int mask) {
    Rect picture = mapextent(sizeRect_, mask);
    q.texture(Size(uint32_t(picture.width()), uint32_t(picture.height())));
    q.setpen(Lookup(kPenStyles, pen_.style, PS_SOLID), pen_.width, pen_.color.colorref());
    q.setbrush(Lookup(kBrushStyles, brush_.style, BS_SOLID), brush_.color.colorref(), Lookup(kHatches, brush_.hatch, 0));
    q.setfont(font_.face, font_.size, font_.flags);
  });
  // Marked dirty so the first draw paints and places the quads.
  dirty_ = true;
}

Rect GdiGraphic::rect() {
  const int32_t w = sizeRect_.width(), h = sizeRect_.height();
  // Integer halving puts an odd extra pixel right and below: width 5 at x 10 gives left 8 and
  // right 13.
  const int32_t left = origin_.x - w / 2, top = origin_.y - h / 2;
  return Rect(left, top, left + w, top + h);
}

int GdiGraphic::gdicoordinate(double v) {
  constexpr double kLimit = 134217727.0;  // 2^27 - 1
  // NaN, the only value unequal to itself, maps to 0; others are clamped and truncated toward
  // zero, so 1e12 gives 134217727 and -3.7 gives -3.
  if (!(v == v)) return 0;
  return int(std::trunc(std::max(-kLimit, std::min(kLimit, v))));
}

Rect GdiGraphic::source(int mask) { return mapextent(sizeRect_, mask); }

void GdiGraphic::paintquads() {
  if (controlGdi_) controlGdi_->paint(this, controlQuad_.get());
  if (subjectGdi_) subjectGdi_->paint(this, subjectQuad_.get());
}

void GdiGraphic::placequads() {
  // Each quad is placed from the graphic's rectangle mapped to its screen, the source extent of
  // its DIB, and the shared angle and scale.
  if (controlQuad_)
    controlQuad_->place(maprect(rect(), kControlPlacement), source(kControlPlacement), angle_, scale_);
  if (subjectQuad_)
    subjectQuad_->place(maprect(rect(), kSubjectPlacement), source(kSubjectPlacement), angle_, scale_);
}

void GdiGraphic::rebuild() {
  paintquads();
  placequads();
  dirty_ = false;
}

// A pending change is rebuilt on the first draw of either screen; then only the quad of the screen
// being drawn is sent.
void GdiGraphic::draw(Drawable* screen, uint64_t) {
  if (!active_) return;
  if (dirty_) rebuild();
  if (screen && screen == pictor::ControlScreen() && controlQuad_)
    controlQuad_->draw();
  else if (screen && screen == pictor::SubjectScreen() && subjectQuad_)
    subjectQuad_->draw();
}

Size GdiGraphic::size() { return Size(uint32_t(sizeRect_.width()), uint32_t(sizeRect_.height())); }

void GdiGraphic::size(Size s, bool rebuildnow) {
  const Rect sized(0, 0, int32_t(s.width), int32_t(s.height));
  // sizeRect_ changes only after every DIB has the new size, so a failing texture leaves the
  // stored size as it was.
  eachgdi([&](GdiQuad& q, int mask) {
    Rect picture = mapextent(sized, mask);
    q.texture(Size(uint32_t(picture.width()), uint32_t(picture.height())));
  });
  sizeRect_ = sized;
  dirty_ = true;
  if (rebuildnow) rebuild();
}

void GdiGraphic::pen(int style, int width, Color color, bool rebuildnow) {
  // pen_ keeps the script's index, not the looked-up style, so pop and later lookups see the index
  // as given.
  eachgdi([&](GdiQuad& q, int) { q.setpen(Lookup(kPenStyles, style, PS_SOLID), width, color.colorref()); });
  pen_ = Pen{style, width, color};
  dirty_ = true;
  if (rebuildnow) rebuild();
}

void GdiGraphic::brush(int style, Color color, int hatch, bool rebuildnow) {
  eachgdi([&](GdiQuad& q, int) {
    q.setbrush(Lookup(kBrushStyles, style, BS_SOLID), color.colorref(), Lookup(kHatches, hatch, 0));
  });
  brush_ = Brush{style, color, hatch};
  dirty_ = true;
  if (rebuildnow) rebuild();
}

void GdiGraphic::font(const std::string& face, int points, int flags, bool rebuildnow) {
  eachgdi([&](GdiQuad& q, int) { q.setfont(face, points, flags); });
  font_ = Font{face, points, flags};
  dirty_ = true;
  if (rebuildnow) rebuild();
}

// Inversion lives only in the GdiQuads and is not part of what push saves.
void GdiGraphic::invert(bool on, bool rebuildnow) {
  eachgdi([&](GdiQuad& q, int) { q.setinvert(on); });
  dirty_ = true;
  if (rebuildnow) rebuild();
}

// Saves size, pen and brush alongside the base class's state.
void GdiGraphic::push() {
  SpriteGraphic::push();
  saved_.push_back(Saved{sizeRect_, pen_, brush_});
}

// Restores the last saved size, pen and brush without repainting; the repaint waits for the next
// draw or rebuild. With nothing saved, only the base class is popped.
void GdiGraphic::pop() {
  SpriteGraphic::pop();
  if (saved_.empty()) return;
  Saved s = saved_.back();
  saved_.pop_back();
  size(Size(uint32_t(s.size.width()), uint32_t(s.size.height())), false);
  pen(s.pen.style, s.pen.width, s.pen.color, false);
  brush(s.brush.style, s.brush.color, s.brush.hatch, false);
}

// Only the control picture is remade, repainted and placed at once; controlQuad_ exists whenever
// controlGdi_ does, and dirty_ makes the next draw rebuild the subject quad too.
void GdiGraphic::onviewport(Observable*, void*) {
  if (!controlGdi_) return;
  Rect picture = mapextent(sizeRect_, kControlPlacement);
  controlGdi_->texture(Size(uint32_t(picture.width()), uint32_t(picture.height())));
  controlGdi_->paint(this, controlQuad_.get());
  controlQuad_->place(maprect(rect(), kControlPlacement), source(kControlPlacement), angle_, scale_);
  dirty_ = true;
}

// Drawable notifies a loss before its Reset and a reset after it, so the quads give up device
// resources first and get them back with their current placement.
void GdiGraphic::ondevicelost(Observable*, void*) {
  if (subjectQuad_) subjectQuad_->releasedevice();
  if (controlQuad_) controlQuad_->releasedevice();
}

void GdiGraphic::ondevicereset(Observable*, void*) {
  if (controlQuad_)
    controlQuad_->restoredevice(maprect(rect(), kControlPlacement), source(kControlPlacement), angle_, scale_);
  if (subjectQuad_)
    subjectQuad_->restoredevice(maprect(rect(), kSubjectPlacement), source(kSubjectPlacement), angle_, scale_);
}
