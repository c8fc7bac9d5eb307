/*
 * Draws a pie slice with GDI from a start angle and a signed span, and keeps both values. The
 * setters and pop set dirty_, and the setters rebuild only when asked. Push saves the pair
 * alongside the base class state so that pop can restore it.
 */
#include "PieGraphic.h"

#include <cmath>

#include "Win32Failure.h"

PieGraphic::PieGraphic(Point centre, Size size, double startdegree, double centerangle, bool drawnow, int screens)
    : GdiGraphic(kGdiKind, centre, size, screens), start_(startdegree), angleSpan_(centerangle) {
  shape_ = kPieShape;
  if (drawnow) rebuild();
}

void PieGraphic::gdidraw(HDC dc, Size size) {
  // A zero span draws nothing, because Pie draws a whole ellipse when both radials meet.
  if (angleSpan_ == 0) return;
  const double pi = 3.141592653589793;
  const double cx = size.width / 2.0, cy = size.height / 2.0;
  // Radial end points on a circle through the picture's corners, so the
  // lines reach the ellipse whatever its shape.
  const double r = std::sqrt(cx * cx + cy * cy);
  auto radial = [&](double degrees) {
    const double a = degrees * pi / 180.0;
    // GDI's y axis grows downward, so the sine is subtracted. With 100 by 60, start 90: r≈58.31,
    // point (50.5, -27.81).
    return POINT{gdicoordinate(cx + r * std::cos(a) + 0.5), gdicoordinate(cy - r * std::sin(a) + 0.5)};
  };
  POINT first = radial(start_), second = radial(start_ + angleSpan_);
  // GDI draws counter-clockwise from the first radial to the second.
  if (angleSpan_ < 0) std::swap(first, second);
  if (!Pie(dc, 0, 0, int(size.width), int(size.height), first.x, first.y, second.x, second.y))
    PICTOR_WIN32_FAILURE("::Pie", GetLastError());
}

void PieGraphic::startdegree(double degrees, bool rebuildnow) {
  start_ = degrees;
  dirty_ = true;
  if (rebuildnow) rebuild();
}

void PieGraphic::centerangle(double degrees, bool rebuildnow) {
  angleSpan_ = degrees;
  dirty_ = true;
  if (rebuildnow) rebuild();
}

void PieGraphic::push() {
  GdiGraphic::push();
  saved_.emplace_back(start_, angleSpan_);
}

void PieGraphic::pop() {
  GdiGraphic::pop();
  // With nothing saved, the span and start stay as they were.
  if (saved_.empty()) return;
  start_ = saved_.back().first;
  angleSpan_ = saved_.back().second;
  saved_.pop_back();
  dirty_ = true;
}
