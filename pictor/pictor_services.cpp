// The engine's process-wide services: the priority boost for a session and
// the confinement of the cursor to the subject screen. Their state belongs
// to the process, not to one engine, so it outlives a replaced engine.
#include <vector>

#include "pictor.h"

namespace {

struct Boost {
  bool boosted = false;
  DWORD priorityClass = 0;
  EXECUTION_STATE executionState = 0;
};
Boost g_boost;

// Kept execution requirements while the session runs: no sleep, display on,
// away mode allowed.
constexpr EXECUTION_STATE kSessionState = ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED;

struct CursorState {
  std::vector<POINT> saved;
  // The system counts hides and shows: the cursor is hidden once while
  // confined and shown once when released, however often either is asked.
  bool hidden = false;
};
CursorState g_cursor;

void HideCursor() {
  if (g_cursor.hidden) return;
  ShowCursor(FALSE);
  g_cursor.hidden = true;
}

void RevealCursor() {
  if (!g_cursor.hidden) return;
  ShowCursor(TRUE);
  g_cursor.hidden = false;
}

void ClipTo(const Drawable& screen) {
  RECT clip = {screen.rect.left, screen.rect.top, screen.rect.right, screen.rect.bottom};
  ClipCursor(&clip);
}

// Saves the position, centres the cursor on the subject screen, hides it
// and keeps it inside the screen.
void Confine() {
  POINT at;
  if (GetCursorPos(&at)) g_cursor.saved.push_back(at);
  Drawable* subject = pictor::SubjectScreen();
  if (subject) {
    Point centre = subject->rect.center();
    SetCursorPos(centre.x, centre.y);
  }
  HideCursor();
  if (subject) ClipTo(*subject);
}

}  // namespace

bool pictor::BoostPriority(int mode) {
  if (mode == 1) {
    if (!g_boost.boosted) {
      g_boost.executionState = SetThreadExecutionState(kSessionState);
      g_boost.priorityClass = GetPriorityClass(GetCurrentProcess());
      SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
      g_boost.boosted = true;
    }
    return true;
  }
  if (mode == 0) {
    if (g_boost.boosted) {
      if (g_boost.priorityClass) SetPriorityClass(GetCurrentProcess(), g_boost.priorityClass);
      // The saved state lacks ES_CONTINUOUS when it was not continuous; only
      // a continuous call replaces the session's requirements.
      SetThreadExecutionState(ES_CONTINUOUS | g_boost.executionState);
      g_boost.boosted = false;
    }
    return false;
  }
  return g_boost.boosted;
}

void pictor::ConfineCursor(Point* point, int mode) {
  switch (mode) {
    case 0:
      g_cursor.saved.clear();
      Confine();
      return;
    case 1:
      if (g_cursor.saved.empty()) {
        Confine();
      } else if (Drawable* subject = SubjectScreen()) {
        ClipTo(*subject);
      }
      return;
    case -1:
      ClipCursor(nullptr);
      RevealCursor();
      if (!g_cursor.saved.empty()) {
        SetCursorPos(g_cursor.saved.back().x, g_cursor.saved.back().y);
        g_cursor.saved.pop_back();
      }
      return;
    default:
      if (point) SetCursorPos(point->x, point->y);
      return;
  }
}
