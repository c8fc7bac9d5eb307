#pragma once
#include "GdiGraphic.h"

// A rectangle filled with the brush and outlined with the pen.
class BoxGraphic : public GdiGraphic {
public:
  BoxGraphic(Point centre, Size size, bool drawnow, int screens);
  void gdidraw(HDC dc, Size size) override;
};
