#pragma once

#include <windows.h>

// A Win32 critical section owned for the object's lifetime. It meets the
// standard lockable interface, so std::lock_guard and std::unique_lock
// manage it. Like every critical section it is recursive: the thread that
// holds it may enter it again. The 1 ms clock and the tasks' feeders only
// ever try a lock; the host's thread waits for it.
class CriticalSection
{
public:
    CriticalSection() { InitializeCriticalSection(&cs_); }
    ~CriticalSection() { DeleteCriticalSection(&cs_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock() { EnterCriticalSection(&cs_); }
    bool try_lock() { return TryEnterCriticalSection(&cs_) != 0; }
    void unlock() { LeaveCriticalSection(&cs_); }

private:
    CRITICAL_SECTION cs_;
};
