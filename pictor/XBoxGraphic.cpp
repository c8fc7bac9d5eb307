/*
 * Draws the graphic through GDI as a rectangle filling the given size, crossed by both diagonals;
 * any failed GDI call is thrown as a Win32 failure.
 */
#include "XBoxGraphic.h"

#include "Win32Failure.h"

XBoxGraphic::XBoxGraphic(Point centre, Size size, bool drawnow, int screens)
    : GdiGraphic(kGdiKind, centre, size, screens) {
  shape_ = kBoxShape;
  if (drawnow) rebuild();
}

void XBoxGraphic::gdidraw(HDC dc, Size size) {
  const int w = int(size.width), h = int(size.height);
  if (!Rectangle(dc, 0, 0, w, h)) PICTOR_WIN32_FAILURE("::Rectangle", GetLastError());
  // Each diagonal moves to one corner, then draws to the opposite one.
  if (!MoveToEx(dc, 0, 0, nullptr)) PICTOR_WIN32_FAILURE("::MoveToEx", GetLastError());
  if (!LineTo(dc, w, h)) PICTOR_WIN32_FAILURE("::LineTo", GetLastError());
  if (!MoveToEx(dc, 0, h, nullptr)) PICTOR_WIN32_FAILURE("::MoveToEx", GetLastError());
  if (!LineTo(dc, w, 0)) PICTOR_WIN32_FAILURE("::LineTo", GetLastError());
}
