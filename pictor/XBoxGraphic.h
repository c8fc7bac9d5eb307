#pragma once
#include "GdiGraphic.h"

// A box crossed by its two diagonals.
class XBoxGraphic : public GdiGraphic {
public:
  XBoxGraphic(Point centre, Size size, bool drawnow, int screens);
  void gdidraw(HDC dc, Size size) override;
};
