#include "WindowThread.h"

#include <new>

#include "Locks.h"
#include "Relay.h"

namespace gzx {
namespace {

// The lock count of the run on this thread; null on threads the library
// did not start.
thread_local std::atomic<int>* t_locksEntered = nullptr;

}  // namespace

void EnteringLibraryLock() {
  if (t_locksEntered) t_locksEntered->fetch_add(1);
}

void LeftLibraryLock() {
  if (t_locksEntered) t_locksEntered->fetch_sub(1);
}

WindowThread::Run::~Run() {
  if (thread_) CloseHandle(thread_);
}

bool WindowThread::Running() const {
  DWORD code = 0;
  return run_ && run_->thread_ && GetExitCodeThread(run_->thread_, &code) && code == STILL_ACTIVE;
}

void WindowThread::PumpMessages() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
}

DWORD WINAPI WindowThread::Entry(void* param) {
  std::shared_ptr<Run> run = std::move(*static_cast<std::shared_ptr<Run>*>(param));
  delete static_cast<std::shared_ptr<Run>*>(param);
  const HMODULE pin = run->pin_;
  t_locksEntered = &run->locksEntered_;
  try {
    run->body_(*run, run->context_);
  } catch (...) {
  }
  t_locksEntered = nullptr;
  run->window_.store(nullptr);
  run->finished_.store(true);
  // FreeLibraryAndExitThread does not return: the reference goes first.
  run.reset();
  // The thread holds its own reference on the library, so a FreeLibrary
  // while it runs cannot unmap the code it is executing.
  FreeLibraryAndExitThread(pin, 0);
  return 0;
}

bool WindowThread::TerminateUnlessLocked() {
  const HANDLE thread = run_->thread_;
  if (SuspendThread(thread) == static_cast<DWORD>(-1)) return false;
  // Suspended, it can neither enter nor leave a lock while we look.
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  GetThreadContext(thread, &context);
  if (run_->locksEntered_.load() != 0) {
    ResumeThread(thread);
    return false;
  }
  TerminateThread(thread, 1);
  WaitForSingleObject(thread, 1000);
  return true;
}

bool WindowThread::Start(Body body, void* context, DWORD startWaitMs) {
  if (Running()) return true;
  std::shared_ptr<Run> run;
  std::unique_ptr<std::shared_ptr<Run>> handOver;
  try {
    run = std::make_shared<Run>();
    handOver = std::make_unique<std::shared_ptr<Run>>(run);
  } catch (const std::bad_alloc&) {
    return false;  // a thread that cannot start, like any other
  }
  run->body_ = body;
  run->context_ = context;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&WindowThread::Entry),
                          &run->pin_))
    return false;
  run->thread_ = CreateThread(nullptr, 0, &WindowThread::Entry, handOver.get(), CREATE_SUSPENDED, &run->id_);
  if (!run->thread_) {
    FreeLibrary(run->pin_);
    return false;
  }
  handOver.release();  // the thread owns it now
  run_ = run;
  ResumeThread(run->thread_);
  const ULONGLONG begin = GetTickCount64();
  Sleep(1);
  while (run->state_.load() == Run::kStarting && !run->finished_.load() && GetTickCount64() - begin < startWaitMs)
    Sleep(1);
  int expected = Run::kStarting;
  if (run->state_.compare_exchange_strong(expected, Run::kGivenUp)) {
    // Last resort: the waits inside the thread are all shorter than ours,
    // so a thread still not started is stuck. Its windows go with it; one
    // that cannot be terminated safely ends by itself once it gets going.
    if (!run->finished_.load()) TerminateUnlessLocked();
    run_.reset();
    return false;
  }
  if (run->finished_.load()) {
    WaitForSingleObject(run->thread_, startWaitMs);
    run_.reset();
    return false;
  }
  return true;
}

bool WindowThread::Stop(DWORD waitMs) {
  if (!run_) return true;
  bool ended = true;
  const HWND window = run_->window_.load();
  if (IsCurrentThread()) {
    // A thread cannot wait for itself: it leaves its message loop once the
    // caller returns to it, and keeps its own reference to the run.
    if (window) PostMessageA(window, WM_QUIT, 0, 0);
  } else if (!run_->finished_.load() || Running()) {
    if (window) PostMessageA(window, WM_QUIT, 0, 0);
    const DWORD r = WaitForSingleObject(run_->thread_, waitMs);
    if (r != WAIT_OBJECT_0 || !run_->finished_.load()) {
      TerminateUnlessLocked();
      ended = false;
    }
  }
  run_.reset();
  return ended;
}

}  // namespace gzx
