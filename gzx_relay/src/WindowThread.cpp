#include "WindowThread.h"

#include "Relay.h"

namespace gzx {

WindowThread::~WindowThread() {
  if (thread_) CloseHandle(thread_);
}

bool WindowThread::Running() const {
  DWORD code = 0;
  return thread_ && GetExitCodeThread(thread_, &code) && code == STILL_ACTIVE;
}

void WindowThread::Reset() {
  if (thread_) CloseHandle(thread_);
  thread_ = nullptr;
  window_.store(nullptr);
  started_.store(false);
  finished_.store(true);
}

void WindowThread::PumpMessages() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
}

DWORD WINAPI WindowThread::Entry(void* param) {
  auto* self = static_cast<WindowThread*>(param);
  // Copied first: once finished is set, the starter may free *self.
  const HMODULE pin = self->pin_;
  try {
    self->body_(*self, self->context_);
  } catch (...) {
  }
  self->window_.store(nullptr);
  self->finished_.store(true);
  // The thread holds its own reference on the library, so a FreeLibrary
  // while it runs cannot unmap the code it is executing.
  FreeLibraryAndExitThread(pin, 0);
  return 0;
}

bool WindowThread::Start(Body body, void* context, DWORD startWaitMs) {
  if (Running()) return true;
  Reset();
  finished_.store(false);
  body_ = body;
  context_ = context;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCSTR>(&WindowThread::Entry), &pin_)) {
    finished_.store(true);
    return false;
  }
  thread_ = CreateThread(nullptr, 0, &WindowThread::Entry, this, CREATE_SUSPENDED, nullptr);
  if (!thread_) {
    FreeLibrary(pin_);
    finished_.store(true);
    return false;
  }
  ResumeThread(thread_);
  const ULONGLONG begin = GetTickCount64();
  Sleep(1);
  while (!started_.load() && !finished_.load() && GetTickCount64() - begin < startWaitMs) Sleep(1);
  if (!started_.load()) {
    // Last resort: the waits inside the thread are all shorter than ours,
    // so a thread still not started is stuck outside our locks. Its windows
    // go with it.
    if (!finished_.load()) TerminateThread(thread_, 1);
    Reset();
    return false;
  }
  if (finished_.load()) {
    WaitForSingleObject(thread_, startWaitMs);
    Reset();
    return false;
  }
  return true;
}

bool WindowThread::Stop(DWORD waitMs) {
  if (!thread_) return true;
  bool ended = true;
  if (!finished_.load() || Running()) {
    const HWND window = window_.load();
    if (window) PostMessageA(window, WM_QUIT, 0, 0);
    const DWORD r = WaitForSingleObject(thread_, waitMs);
    if (r != WAIT_OBJECT_0 || !finished_.load()) {
      TerminateThread(thread_, 1);
      WaitForSingleObject(thread_, 1000);
      ended = false;
    }
  }
  Reset();
  return ended;
}

}  // namespace gzx
