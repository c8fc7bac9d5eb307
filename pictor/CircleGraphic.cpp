/*
 * Draws an ellipse filling its size into a GDI device context, throwing a Win32 failure when
 * Ellipse fails.
 */
#include "CircleGraphic.h"

#include "Win32Failure.h"

CircleGraphic::CircleGraphic(Point centre, Size size, bool drawnow, int screens)
    : GdiGraphic(kGdiKind, centre, size, screens) {
  shape_ = kCircleShape;
  if (drawnow) rebuild();
}

void CircleGraphic::gdidraw(HDC dc, Size size) {
  if (!Ellipse(dc, 0, 0, int(size.width), int(size.height))) PICTOR_WIN32_FAILURE("::Ellipse", GetLastError());
}
