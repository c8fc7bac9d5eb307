#pragma once
#include <deque>
#include <vector>

#include "GdiGraphic.h"

// A polygon whose vertices are given relative to the picture's size: (0, 0)
// the top-left corner, (1, 1) the bottom-right.
class PolygonGraphic : public GdiGraphic {
public:
  PolygonGraphic(Point centre, Size size, const double* x, const double* y, size_t n, bool drawnow, int screens);
  void gdidraw(HDC dc, Size size) override;
  void push() override;
  void pop() override;

  // Copies n vertices of each array.
  virtual void vertex(const double* x, const double* y, size_t n, bool rebuild);
  const std::vector<double>& x() const { return x_; }
  const std::vector<double>& y() const { return y_; }

private:
  struct Vertices {
    std::vector<double> x, y;
  };
  std::vector<double> x_, y_;
  std::deque<Vertices> saved_;
};
