// A thread that owns one message-only window and pumps its messages: the
// buffering thread and each callback's thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

namespace gzx {

class WindowThread {
 public:
  // One run of the thread. The owner and the thread each hold a reference,
  // so a thread that is left to end by itself (it asked to stop itself, or
  // could not be terminated safely) never writes into freed memory.
  class Run {
   public:
    Run() = default;
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // For the body: the window is made and the thread is ready. False when
    // the starter has given up waiting: the body then cleans up and ends.
    bool Started(HWND window) {
      window_.store(window);
      int expected = kStarting;
      return state_.compare_exchange_strong(expected, kRunning);
    }

   private:
    friend class WindowThread;
    HANDLE thread_ = nullptr;
    DWORD id_ = 0;
    std::atomic<HWND> window_{nullptr};
    enum { kStarting, kRunning, kGivenUp };
    std::atomic<int> state_{kStarting};
    std::atomic<bool> finished_{false};
    // How many of the library's critical sections the thread is in or
    // waiting for; while any, terminating it would leave that lock broken.
    std::atomic<int> locksEntered_{0};
    void (*body_)(Run&, void*) = nullptr;
    void* context_ = nullptr;
    HMODULE pin_ = nullptr;
  };

  // The body creates the window, announces it with Run::Started(), pumps
  // until the quit message and cleans up.
  using Body = void (*)(Run& run, void* context);

  WindowThread() = default;
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  // True when the thread runs with its window (at once when it already
  // runs). A thread that has not started within startWaitMs is given up.
  bool Start(Body body, void* context, DWORD startWaitMs);
  // Asks the thread to quit and waits up to waitMs. True when it ends by
  // itself: within the wait, or, when the caller is the thread itself, as
  // soon as the caller returns to its message loop (nothing is waited for
  // then). False when it had to be terminated, or was left running because
  // it was inside one of the library's locks.
  bool Stop(DWORD waitMs);
  bool Running() const;
  bool IsCurrentThread() const { return run_ && run_->id_ == GetCurrentThreadId(); }
  HWND Window() const { return run_ ? run_->window_.load() : nullptr; }

  static void PumpMessages();

 private:
  static DWORD WINAPI Entry(void* param);
  // Terminates the thread unless it is inside one of the library's locks;
  // true when it was terminated.
  bool TerminateUnlessLocked();

  std::shared_ptr<Run> run_;
};

}  // namespace gzx
