/*
 * Routes the screen windows' touch and pointer messages into the slots of a process-wide
 * TouchSink. A new contact takes the first free slot (contact id 0), moves and ups find it by its
 * id, and an up writes the slot free again. While drivesmouse is on, a contact in slot 0 also
 * sends synthetic absolute mouse input. The sink, the mouse flag and the desktop extent are
 * file-level state set through the static setters, with no lock around them.
 */
#include "TouchInput.h"

#include <windowsx.h>

#include <algorithm>

namespace {

TouchSink* g_sink = nullptr;
bool g_drivesMouse = false;
struct Desktop {
  int32_t left = 0, top = 0, width = 0, height = 0;
} g_desktop;

// The vector is sized to count even when the read fails; a count of zero reports failure, so the
// message goes on to the default procedure.
bool ReadTouchPoints(HTOUCHINPUT handle, UINT count, std::vector<TOUCHINPUT>& points) {
  points.resize(count);
  if (count == 0) return false;
  return GetTouchInputInfo(handle, count, points.data(), sizeof(TOUCHINPUT)) != FALSE;
}

size_t SlotsInUse() {
  // At least one slot and at most kSlots are searched, whatever slotcount says: 0 gives 1, 25
  // gives 10. Without a sink, none.
  return g_sink ? std::min(std::max<size_t>(g_sink->slotcount(), 1), TouchSink::kSlots) : 0;
}

}  // namespace

TouchInput::Reader TouchInput::reader = ReadTouchPoints;

void TouchInput::sink(TouchSink* s) { g_sink = s; }
TouchSink* TouchInput::sink() { return g_sink; }
void TouchInput::drivesmouse(bool on) { g_drivesMouse = on; }
bool TouchInput::drivesmouse() { return g_drivesMouse; }
void TouchInput::desktop(int32_t left, int32_t top, int32_t width, int32_t height) {
  g_desktop = {left, top, width, height};
}

// A linear search of the slots in use; -1 when the id is absent or no sink is set.
int TouchInput::find(int32_t id) {
  size_t n = SlotsInUse();
  for (size_t i = 0; i < n; ++i)
    if (g_sink->contact(i) == id) return static_cast<int>(i);
  return -1;
}

void TouchInput::sendmouse(int32_t x, int32_t y, DWORD flags) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  if (flags & MOUSEEVENTF_ABSOLUTE) {
    // A desktop without extent has no absolute coordinates to give.
    if (g_desktop.width <= 0 || g_desktop.height <= 0) return;
    // Absolute input spans 0 to 65535 across the virtual desktop: with left 0 and width 1920, x
    // 960 gives 960*65535/1920 = 32767.
    input.mi.dx = (x - g_desktop.left) * 65535 / g_desktop.width;
    input.mi.dy = (y - g_desktop.top) * 65535 / g_desktop.height;
  }
  // Without MOUSEEVENTF_ABSOLUTE, dx and dy stay 0, as for the button-up that pointerup sends.
  SendInput(1, &input, sizeof input);
}

int TouchInput::pointerdown(int32_t id, int32_t x, int32_t y) {
  // A contact that already holds a slot is refused, so a repeated down does not take a second one.
  if (!g_sink || find(id) >= 0) return -1;
  // Free slots hold contact id 0, so find(0) gives the first free slot, or -1 when all are taken.
  int slot = find(0);
  if (slot < 0) return -1;
  g_sink->write(slot, id, x, y);
  // Only the contact in slot 0 drives the mouse: it moves the cursor to the touch and presses the
  // left button.
  if (g_drivesMouse && slot == 0)
    sendmouse(x, y, MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN);
  return slot;
}

int TouchInput::pointerupdate(int32_t id, int32_t x, int32_t y) {
  int slot = g_sink ? find(id) : -1;
  if (slot < 0) return -1;
  g_sink->write(slot, id, x, y);
  if (g_drivesMouse && slot == 0)
    sendmouse(x, y, MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | MOUSEEVENTF_MOVE);
  return slot;
}

int TouchInput::pointerup(int32_t id) {
  int slot = g_sink ? find(id) : -1;
  if (slot < 0) return -1;
  // Id 0 with kFree for both coordinates is the free slot that TouchSink defines.
  g_sink->write(slot, 0, TouchSink::kFree, TouchSink::kFree);
  if (g_drivesMouse && slot == 0) sendmouse(0, 0, MOUSEEVENTF_LEFTUP);
  return slot;
}

bool TouchInput::touch(const std::vector<TOUCHINPUT>& points) {
  for (const TOUCHINPUT& p : points) {
    // The system gives hundredths of a pixel; integer division truncates toward zero.
    int32_t id = static_cast<int32_t>(p.dwID);
    // The first qualifying point returns true even when no slot was free or the id was unknown, so
    // the message still counts as answered.
    if (p.dwFlags & TOUCHEVENTF_DOWN) {
      if (g_sink && find(id) < 0) {
        int slot = find(0);
        // x 123456 becomes 1234, and -150 becomes -1.
        if (slot >= 0) g_sink->write(slot, id, p.x / 100, p.y / 100);
      }
      return true;
    }
    if (p.dwFlags & TOUCHEVENTF_UP) {
      int slot = g_sink ? find(id) : -1;
      if (slot >= 0) g_sink->write(slot, 0, TouchSink::kFree, TouchSink::kFree);
      return true;
    }
    if (p.dwFlags & TOUCHEVENTF_MOVE) {
      int slot = g_sink ? find(id) : -1;
      if (slot >= 0) g_sink->write(slot, id, p.x / 100, p.y / 100);
      return true;
    }
  }
  return false;
}

LRESULT CALLBACK TouchInput::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETCURSOR:
      // A null cursor hides the pointer over the screen windows.
      SetCursor(nullptr);
      return 0;
    case WM_CLOSE:
      // Swallowing WM_CLOSE keeps the default procedure from destroying the window.
      return 0;
    case WM_TOUCH: {
      HTOUCHINPUT handle = reinterpret_cast<HTOUCHINPUT>(lparam);
      std::vector<TOUCHINPUT> points;
      // When the points cannot be read or none qualifies, the message falls through to
      // DefWindowProcW with its handle left open.
      if (!reader(handle, LOWORD(wparam), points) || !touch(points)) break;
      // Answered here, so the handle is ours to close.
      CloseTouchInputHandle(handle);
      return 0;
    }
    case WM_POINTERDOWN:
      pointerdown(GET_POINTERID_WPARAM(wparam), GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      return 0;
    case WM_POINTERUPDATE:
      pointerupdate(GET_POINTERID_WPARAM(wparam), GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      return 0;
    case WM_POINTERUP:
    // Losing capture counts as lifting the contact, so its slot is not left held.
    case WM_POINTERCAPTURECHANGED:
      pointerup(GET_POINTERID_WPARAM(wparam));
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK TouchInput::ControlWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETCURSOR) return DefWindowProcW(window, message, wparam, lparam);
  return WindowProc(window, message, wparam, lparam);
}
