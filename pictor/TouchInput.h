#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

#include "Rect.h"
#include "TouchSink.h"

// The touch and pointer handling of the screen windows: which slot a contact
// takes, moves or frees, and the synthetic mouse input that lets a touch on
// slot 0 drive the mouse. Process-wide, like the windows it serves.
class TouchInput {
public:
  // The gateway's buffer; none means touches are dropped.
  static void sink(TouchSink* sink);
  static TouchSink* sink();
  static void drivesmouse(bool on);
  static bool drivesmouse();
  // The virtual desktop, for absolute synthetic mouse coordinates.
  static void desktop(int32_t left, int32_t top, int32_t width, int32_t height);

  // Pointer messages. Each returns the slot acted on, or -1.
  static int pointerdown(int32_t id, int32_t x, int32_t y);
  static int pointerupdate(int32_t id, int32_t x, int32_t y);
  static int pointerup(int32_t id);

  // The points of one WM_TOUCH message: acts on the first down, up or move
  // point and returns true, or false when none qualifies.
  static bool touch(const std::vector<TOUCHINPUT>& points);

  // Reads the points of a WM_TOUCH message; replaceable, so that touch
  // input can be fed without a touch screen.
  using Reader = bool (*)(HTOUCHINPUT, UINT count, std::vector<TOUCHINPUT>& points);
  static Reader reader;

  // The screen windows' procedure.
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // The control window shows the arrow cursor, so it lets the default
  // procedure answer WM_SETCURSOR.
  static LRESULT CALLBACK ControlWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
  static int find(int32_t id);
  static void sendmouse(int32_t x, int32_t y, DWORD flags);
};
