#pragma once
// Records the mouse input injected on the desktop (SendInput and the like)
// as the system takes it, through a low-level mouse hook: each event's
// message and the screen point it puts the cursor at. The cursor position
// GetCursorPos gives follows the X pointer under Wine, which a busy display
// can leave behind for a while; the hook sees the input itself. The hook
// runs in the thread that made the log, while that thread sends input or
// waits for messages.
#include <windows.h>

#include <vector>

class InjectedMouseLog {
 public:
  struct Event {
    WPARAM message;  // WM_MOUSEMOVE, WM_LBUTTONDOWN, ...
    POINT at;
  };

  InjectedMouseLog();
  ~InjectedMouseLog();
  InjectedMouseLog(const InjectedMouseLog&) = delete;
  InjectedMouseLog& operator=(const InjectedMouseLog&) = delete;

  bool hooked() const { return hook_ != nullptr; }
  // The events so far, after handling the hook calls that wait for this thread.
  std::vector<Event> events();
  // The first event of this message, if there is one: whether it came, and where.
  bool find(WPARAM message, POINT& at);

 private:
  static LRESULT CALLBACK Record(int code, WPARAM message, LPARAM data);
  HHOOK hook_;
  std::vector<Event> events_;
};
