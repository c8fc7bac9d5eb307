#pragma once
#include <windows.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>

#include "Color.h"
#include "SpriteGraphic.h"

class GdiGraphic;

// The picture's background before drawing: red 0x1E, green 0x1F, blue 0x20
// and alpha 0. Every pixel still of this value becomes transparent, so the
// untouched background of a shape or text shows what lies beneath.
constexpr uint32_t kGdiKeyColor = 0x001E1F20;
inline Color GdiKeyColor() { return Color(0, 0x1E, 0x1F, 0x20); }

// Texts and font faces arrive as UTF-8; GDI takes them as UTF-16.
std::wstring GdiText(const std::string& utf8);

// Shape codes of the GDI graphics.
enum GdiShape { kCircleShape = 1, kBoxShape = 2, kPieShape = 4, kPolygonShape = 8 };

// A GDI drawing surface for one screen: a memory device context with a
// 32-bit DIB section, and the pen, brush and font selected into it. Pens,
// brushes and fonts come from process-wide caches shared by every GDI quad;
// a quad never deletes one itself.
class GdiQuad {
public:
  GdiQuad();
  GdiQuad(const GdiQuad&) = delete;
  GdiQuad& operator=(const GdiQuad&) = delete;
  virtual ~GdiQuad();

  // A new DIB of that size (a zero side becomes one pixel).
  virtual void texture(Size size);
  virtual void setpen(int style, int width, COLORREF color);
  virtual void setbrush(int style, COLORREF color, int hatch);
  virtual void setfont(const std::string& face, int points, int flags);
  // Paints the graphic into the DIB and loads it into the sprite quad.
  virtual void paint(GdiGraphic* graphic, D3dQuad* quad);
  virtual void setinvert(bool on);
  virtual HDC dc() { return hdc_; }

  Size bitmapsize() const { return size_; }
  const uint32_t* pixels() const { return pixels_; }

  // Cached pens, brushes and fonts of the process, and how many of them no
  // quad selects: the caches keep objects for sharing, but only up to a
  // limit of unselected ones, so that a colour changed every frame cannot
  // exhaust the process's GDI objects.
  static size_t CachedObjects();
  static size_t UnselectedObjects();
  static constexpr size_t kMaxUnselected = 256;

private:
  void releasebitmap();
  void restoreselections();

  HDC hdc_ = nullptr;
  HBITMAP hbm_ = nullptr;
  HGDIOBJ obm_ = nullptr;
  HPEN hpen_ = nullptr;
  HGDIOBJ open_ = nullptr;
  HBRUSH hbrush_ = nullptr;
  HGDIOBJ obrush_ = nullptr;
  HFONT hfont_ = nullptr;
  HGDIOBJ ofont_ = nullptr;
  uint32_t* pixels_ = nullptr;
  Size size_;
  bool invert_ = false;
};

// A shape or text drawn by GDI into a memory bitmap per screen, at the size
// it has on that screen, and shown through the sprite quads.
class GdiGraphic : public SpriteGraphic {
public:
  struct Pen {
    int style = 0;  // index: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 null, 6 inside frame
    int width = 1;
    Color color = Color(0u);
  };
  struct Brush {
    int style = 0;  // index: 0 solid, 1 null, 2 hatched
    Color color = Color(0xFFFFFFu);
    int hatch = 6;  // 0-5 the hatch patterns, 6 none
  };
  struct Font {
    std::string face = "Segoe UI";
    int size = 10;  // points
    int flags = 0;  // 1 bold, 2 italic, 4 underline, 8 strikeout
  };

  GdiGraphic(int kind, Point centre, Size size, int screens);

  void draw(Drawable* screen, uint64_t refresh) override;
  void push() override;
  void pop() override;
  Rect rect() override;
  void rebuild() override;

  virtual Size size();
  virtual void size(Size s, bool rebuild);
  virtual void pen(int style, int width, Color color, bool rebuild);
  virtual void brush(int style, Color color, int hatch, bool rebuild);
  virtual void font(const std::string& face, int points, int flags, bool rebuild);
  virtual void invert(bool on, bool rebuild);
  // Draws the shape into a picture of that size with its top-left at (0, 0).
  virtual void gdidraw(HDC dc, Size size) = 0;

  int shape() const { return shape_; }
  const Pen& pen() const { return pen_; }
  const Brush& brush() const { return brush_; }
  const Font& font() const { return font_; }
  GdiQuad* subjectgdi() const { return subjectGdi_.get(); }
  GdiQuad* controlgdi() const { return controlGdi_.get(); }

protected:
  void onviewport(Observable* sender, void* arg) override;
  void ondevicelost(Observable* sender, void* arg) override;
  void ondevicereset(Observable* sender, void* arg) override;
  // The part of a screen's picture the quad shows (mask 6 control, 1 subject).
  virtual Rect source(int mask);
  // A computed coordinate as GDI takes it: truncated toward zero, NaN as 0
  // and kept within the 27 bits GDI coordinates have.
  static int gdicoordinate(double v);
  // Runs op on each GDI quad with the mask of its screen.
  template <class Op>
  void eachgdi(Op op);
  void paintquads();
  void placequads();

  Rect sizeRect_;
  int shape_ = 0;
  std::unique_ptr<GdiQuad> controlGdi_;
  std::unique_ptr<GdiQuad> subjectGdi_;

private:
  struct Saved {
    Rect size;
    Pen pen;
    Brush brush;
  };

  Pen pen_;
  Brush brush_;
  Font font_;
  std::deque<Saved> saved_;
};

template <class Op>
void GdiGraphic::eachgdi(Op op) {
  if (controlGdi_) op(*controlGdi_, static_cast<int>(kControlPlacement));
  if (subjectGdi_) op(*subjectGdi_, static_cast<int>(kSubjectPlacement));
}
