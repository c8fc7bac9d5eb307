/*
 * Paints the box with GDI's Rectangle over the given size from (0, 0), reporting a failure with
 * GetLastError's code.
 */
#include "BoxGraphic.h"

#include "Win32Failure.h"

BoxGraphic::BoxGraphic(Point centre, Size size, bool drawnow, int screens)
    : GdiGraphic(kGdiKind, centre, size, screens) {
  shape_ = kBoxShape;
  if (drawnow) rebuild();
}

void BoxGraphic::gdidraw(HDC dc, Size size) {
  if (!Rectangle(dc, 0, 0, int(size.width), int(size.height))) PICTOR_WIN32_FAILURE("::Rectangle", GetLastError());
}
