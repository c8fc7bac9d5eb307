/*
 * Holds an image's size together with a destination rect and a source rect, and pushes file images
 * or pixels into the control and subject quads, whichever exist. Placement setters only mark the
 * graphic dirty unless asked to rebuild, and draw rebuilds a dirty graphic before drawing the quad
 * that belongs to the screen passed in. A load resets the placement to the whole image; setpixels
 * keeps it. pixels reads the subject quad's texture back into memory.
 */
#include "BitmapGraphic.h"

#include <algorithm>
#include <cstring>

#include "Drawable.h"
#include "ImageBytes.h"
#include "pictor.h"
#include "pictor_error.h"

namespace {

Rect Whole(Size s) { return Rect(0, 0, int32_t(s.width), int32_t(s.height)); }

}  // namespace

BitmapGraphic::BitmapGraphic(Size size, int screens)
    : SpriteGraphic(kBitmapKind, screens, true), rect_(Whole(size)), source_(Whole(size)), image_(size) {
  // The origin always sits at the rect's centre.
  origin_ = rect_.center();
}

BitmapGraphic::BitmapGraphic(Size size, const uint32_t* pixels, Color key, int screens)
    : SpriteGraphic(kBitmapKind, screens, true) {
  load(size, pixels, key);
}

BitmapGraphic::BitmapGraphic(const std::string& filename, bool gray, Color key, int screens)
    : SpriteGraphic(kBitmapKind, screens, true) {
  load(filename, gray, key);
}

void BitmapGraphic::rect(Rect r, bool rebuildnow) {
  rect_ = r;
  origin_ = r.center();
  dirty_ = true;
  if (rebuildnow) rebuild();
}

void BitmapGraphic::sourcerect(Rect r, bool rebuildnow) {
  source_ = r;
  dirty_ = true;
  if (rebuildnow) rebuild();
}

// Width and height are kept. With w 100, h 50 and p (200, 100), the new rect is (150, 75, 250,
// 125).
void BitmapGraphic::origin(Point p, bool rebuildnow) {
  const int32_t w = rect_.width(), h = rect_.height();
  const int32_t left = p.x - w / 2, top = p.y - h / 2;
  rect(Rect(left, top, left + w, top + h), rebuildnow);
}

void BitmapGraphic::resetplacement() {
  source_ = Whole(image_);
  rect_ = Whole(image_);
  origin_ = rect_.center();
  angle_ = 0.0f;
  scale_[0] = scale_[1] = 1.0f;
  dirty_ = true;
}

void BitmapGraphic::load(const std::string& filename, bool gray, Color key) {
  // Pixels read from a file are opaque, and the loader compares all 32
  // bits, so a key given with alpha 0 could never match: a key is made
  // opaque. The zero key stays "no key".
  if (key.value() != 0) key.a = 255;
  // image_ takes each loaded quad's size in turn, ending with the last one's.
  for (D3dQuad* quad : {controlQuad_.get(), subjectQuad_.get()}) {
    if (!quad) continue;
    HRESULT hr = quad->loadfile(filename, gray, key);
    if (FAILED(hr)) {
      // Nothing half-loaded is left to draw.
      for (D3dQuad* q : {controlQuad_.get(), subjectQuad_.get()})
        if (q) q->settexture(nullptr, D3DFMT_UNKNOWN, Size(), Size());
      throw pictor_error("BitmapGraphic::load, Cannot load the image file %s (code: 0x%X)", filename.c_str(),
                         unsigned(hr));
    }
    image_ = quad->imagesize();
  }
  // Reached only when every quad loaded; a failed load keeps the earlier name.
  filename_ = filename;
  resetplacement();
}

void BitmapGraphic::setpixels(Size size, const uint32_t* pixels) {
  // Null pixels change nothing.
  if (!pixels) return;
  image_ = size;
  // Unlike a load, the rect and source rect stay as they were.
  if (subjectQuad_) subjectQuad_->setpixels(size, pixels);
  if (controlQuad_) controlQuad_->setpixels(size, pixels);
  dirty_ = true;
  rebuild();
}

void BitmapGraphic::load(Size size, const uint32_t* pixels, Color key) {
  if (!pixels) return;
  image_ = size;
  // The key goes over as its raw 32-bit value, without the opaque alpha that a file load forces.
  if (subjectQuad_) subjectQuad_->setkeyedpixels(size, pixels, key.value());
  if (controlQuad_) controlQuad_->setkeyedpixels(size, pixels, key.value());
  filename_.clear();
  resetplacement();
}

std::vector<uint32_t> BitmapGraphic::pixels() {
  // Four bytes a pixel; an image too large for the byte count gives an empty result.
  const std::optional<size_t> bytes = ImageBytes(image_, 4);
  if (!subjectQuad_ || !bytes) return {};
  std::vector<uint32_t> out(*bytes / 4, 0);
  IDirect3DTexture9* texture = subjectQuad_->texture();
  // Without a texture the result is the full-size image filled with zeros.
  if (!texture || out.empty()) return out;
  // The texture may be smaller than the image (a device caps its size).
  const Size have = subjectQuad_->texturesize();
  // Only the overlap is copied and the rest stays zero: an 800×1000 image in a 512×512 texture
  // fills 512 rows of 512.
  const uint32_t rows = std::min(image_.height, have.height), columns = std::min(image_.width, have.width);
  if (rows == 0 || columns == 0) return out;
  RECT area = {0, 0, LONG(columns), LONG(rows)};
  D3DLOCKED_RECT lr;
  if (FAILED(texture->LockRect(0, &lr, &area, D3DLOCK_READONLY))) return out;
  const bool gray = subjectQuad_->format() == D3DFMT_L8 || subjectQuad_->format() == D3DFMT_P8;
  for (uint32_t y = 0; y < rows; ++y) {
    // Rows are stepped by the lock's pitch, which can exceed the row's width in bytes.
    const uint8_t* from = static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch;
    uint32_t* to = out.data() + size_t(y) * image_.width;
    if (!gray) {
      std::memcpy(to, from, size_t(columns) * 4);
      continue;
    }
    // One byte a pixel: read back as the opaque gray it shows.
    for (uint32_t x = 0; x < columns; ++x) to[x] = 0xFF000000u + from[x] * 0x010101u;
  }
  texture->UnlockRect(0);
  return out;
}

void BitmapGraphic::draw(Drawable* screen, uint64_t) {
  if (!active_) return;
  if (dirty_) rebuild();
  // A screen that is neither the control nor the subject screen draws nothing.
  if (screen && screen == pictor::ControlScreen() && controlQuad_)
    controlQuad_->draw();
  else if (screen && screen == pictor::SubjectScreen() && subjectQuad_)
    subjectQuad_->draw();
}
