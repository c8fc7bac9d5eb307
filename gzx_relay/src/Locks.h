// Small owners of the Win32 locks the library uses.
#pragma once

#include <windows.h>

namespace gzx {

// Counted for the library's own window threads, which are the only threads
// it may ever terminate: one inside a lock (or waiting for it) is never
// terminated, as that would leave the lock broken for the whole process.
// Defined in WindowThread.cpp; they do nothing on other threads.
void EnteringLibraryLock();
void LeftLibraryLock();

// A critical section usable with std::lock_guard / std::unique_lock.
class CriticalSection {
 public:
  CriticalSection() { InitializeCriticalSection(&cs_); }
  ~CriticalSection() { DeleteCriticalSection(&cs_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  void lock() {
    EnteringLibraryLock();
    EnterCriticalSection(&cs_);
  }
  void unlock() {
    LeaveCriticalSection(&cs_);
    LeftLibraryLock();
  }

 private:
  CRITICAL_SECTION cs_;
};

// A named mutex shared with the other processes (not owned at creation).
class NamedMutex {
 public:
  explicit NamedMutex(const char* name) : handle_(CreateMutexA(nullptr, FALSE, name)) {}
  ~NamedMutex() {
    if (handle_) CloseHandle(handle_);
  }
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Holds a named mutex for a scope. A mutex left behind by a process that
// died holding it comes back abandoned: it is ours then all the same, or
// one crash would shut every later caller out for good.
class NamedMutexHold {
 public:
  NamedMutexHold(const NamedMutex& mutex, DWORD timeoutMs) : handle_(mutex.get()) {
    if (!handle_) return;
    const DWORD r = WaitForSingleObject(handle_, timeoutMs);
    owned_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
  }
  ~NamedMutexHold() { release(); }
  NamedMutexHold(const NamedMutexHold&) = delete;
  NamedMutexHold& operator=(const NamedMutexHold&) = delete;
  bool owned() const { return owned_; }
  void release() {
    if (owned_) ReleaseMutex(handle_);
    owned_ = false;
  }

 private:
  HANDLE handle_;
  bool owned_ = false;
};

}  // namespace gzx
