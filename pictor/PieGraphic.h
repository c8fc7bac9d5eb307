#pragma once
#include <deque>
#include <utility>

#include "GdiGraphic.h"

// A slice of the ellipse filling its size, from the start degree over the
// centre angle, counter-clockwise for a positive angle.
class PieGraphic : public GdiGraphic {
public:
  PieGraphic(Point centre, Size size, double startdegree, double centerangle, bool drawnow, int screens);
  void gdidraw(HDC dc, Size size) override;
  void push() override;
  void pop() override;

  double startdegree() const { return start_; }
  virtual void startdegree(double degrees, bool rebuild);
  double centerangle() const { return angleSpan_; }
  virtual void centerangle(double degrees, bool rebuild);

private:
  double start_;
  double angleSpan_;
  std::deque<std::pair<double, double>> saved_;
};
