/*
 * Stores a polygon's vertices as two arrays of fractions of the picture size, scales them to
 * pixels when GDI draws, and keeps a stack of saved vertex sets that push and pop alongside
 * GdiGraphic's own saved state.
 */
#include "PolygonGraphic.h"

#include <cmath>

PolygonGraphic::PolygonGraphic(Point centre, Size size, const double* x, const double* y, size_t n, bool drawnow,
                               int screens)
    : GdiGraphic(kGdiKind, centre, size, screens) {
  shape_ = kPolygonShape;
  vertex(x, y, n, false);
  if (drawnow) rebuild();
}

void PolygonGraphic::vertex(const double* x, const double* y, size_t n, bool rebuildnow) {
  // A null array in either place gives no vertices, which clears the polygon.
  const size_t count = x && y ? n : 0;
  x_.assign(x, x + count);
  y_.assign(y, y + count);
  dirty_ = true;
  if (rebuildnow) rebuild();
}

void PolygonGraphic::gdidraw(HDC dc, Size size) {
  std::vector<POINT> points(x_.size());
  // Each fraction is scaled and 0.5 added before gdicoordinate: x 0.25 at width 200 gives 50.5.
  for (size_t i = 0; i < points.size(); ++i)
    points[i] = POINT{gdicoordinate(size.width * x_[i] + 0.5), gdicoordinate(size.height * y_[i] + 0.5)};
  // A polygon GDI cannot draw (too few points, say) shows nothing rather
  // than failing the frame.
  if (!points.empty()) Polygon(dc, points.data(), int(points.size()));
}

void PolygonGraphic::push() {
  GdiGraphic::push();
  saved_.push_back(Vertices{x_, y_});
}

void PolygonGraphic::pop() {
  GdiGraphic::pop();
  // A pop with no saved set leaves the current vertices.
  if (saved_.empty()) return;
  x_ = std::move(saved_.back().x);
  y_ = std::move(saved_.back().y);
  saved_.pop_back();
  // The restored vertices are marked for the next rebuild.
  dirty_ = true;
}
