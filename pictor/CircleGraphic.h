#pragma once
#include "GdiGraphic.h"

// An ellipse filling its size, filled with the brush and outlined with the
// pen.
class CircleGraphic : public GdiGraphic {
public:
  CircleGraphic(Point centre, Size size, bool drawnow, int screens);
  void gdidraw(HDC dc, Size size) override;
};
