#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Color.h"
#include "SpriteGraphic.h"

// An image from a file or from pixels, shown as a sprite at a destination
// rectangle; movies show their frames through one.
class BitmapGraphic : public SpriteGraphic {
public:
  // No pixels yet: the image, rect and source rect are (0, 0, w, h).
  BitmapGraphic(Size size, int screens);
  // Pixels whose value equals the key (all 32 bits) are transparent.
  BitmapGraphic(Size size, const uint32_t* pixels, Color key, int screens);
  // Throws pictor_error when the file cannot be read as an image.
  BitmapGraphic(const std::string& filename, bool gray, Color key, int screens);

  Rect rect() override { return rect_; }
  virtual void rect(Rect r, bool rebuild);
  Rect sourcerect() override { return source_; }
  virtual void sourcerect(Rect r, bool rebuild);
  virtual Size imagesize() { return image_; }
  virtual std::string filename() { return filename_; }
  virtual void load(const std::string& filename, bool gray, Color key);
  virtual void setpixels(Size size, const uint32_t* pixels);
  virtual void load(Size size, const uint32_t* pixels, Color key);
  // The subject quad's pixels, row after row (width x height); empty
  // without a subject quad or for an image too large to hold.
  virtual std::vector<uint32_t> pixels();

  using SpriteGraphic::origin;
  void origin(Point p, bool rebuild) override;
  void rebuild() override { placequads(source_); }
  void draw(Drawable* screen, uint64_t refresh) override;

private:
  // The image fills the rect again, unturned and unscaled.
  void resetplacement();

  Rect rect_;
  Rect source_;
  Size image_;
  std::string filename_;
};
