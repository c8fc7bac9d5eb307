// A thread that owns one message-only window and pumps its messages: the
// buffering thread and each callback's thread.
#pragma once

#include <windows.h>

#include <atomic>

namespace gzx {

class WindowThread {
 public:
  // The body creates the window, announces it with Started(), pumps until
  // the quit message and cleans up; Entry() marks it finished afterwards.
  using Body = void (*)(WindowThread& self, void* context);

  WindowThread() = default;
  ~WindowThread();
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  // True when the thread runs with its window (at once when it already
  // runs). A thread that has not started within startWaitMs is terminated.
  bool Start(Body body, void* context, DWORD startWaitMs);
  // True when the thread ended by itself within waitMs (or none ran); false
  // when it had to be terminated.
  bool Stop(DWORD waitMs);
  bool Running() const;
  HWND Window() const { return window_.load(); }

  // For the body.
  void Started(HWND window) {
    window_.store(window);
    started_.store(true);
  }
  void ClearWindow() { window_.store(nullptr); }
  static void PumpMessages();

 private:
  static DWORD WINAPI Entry(void* param);
  void Reset();

  HANDLE thread_ = nullptr;
  std::atomic<HWND> window_{nullptr};
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{true};
  Body body_ = nullptr;
  void* context_ = nullptr;
  HMODULE pin_ = nullptr;
};

}  // namespace gzx
