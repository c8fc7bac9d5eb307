#pragma once
#include <cstdint>

struct Point {
  int32_t x = 0, y = 0;
  Point() = default;
  Point(int32_t x_, int32_t y_) : x(x_), y(y_) {}
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Point& o) const { return !(*this == o); }
};

struct Size {
  uint32_t width = 0, height = 0;
  Size() = default;
  Size(uint32_t w, uint32_t h) : width(w), height(h) {}
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
  bool operator!=(const Size& o) const { return !(*this == o); }
};

// The Windows RECT layout: right and bottom are exclusive.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Rect() = default;
  Rect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  // Integer halves of the extent (truncated toward zero), so that a centre
  // is a pixel position, as scripts read it back.
  Point center() const { return Point((right - left) / 2 + left, (bottom - top) / 2 + top); }

  bool operator==(const Rect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const Rect& o) const { return !(*this == o); }
};
static_assert(sizeof(Rect) == 16, "Rect has the RECT layout");
