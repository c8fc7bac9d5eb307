#pragma once

#include <windows.h>

// A tracker task's critical section. It meets the standard lockable
// interface, so std::lock_guard and std::unique_lock manage it; the clock
// and the receive thread only ever try it.
class TaskLock
{
public:
    TaskLock() { InitializeCriticalSection(&cs_); }
    ~TaskLock() { DeleteCriticalSection(&cs_); }
    TaskLock(const TaskLock&) = delete;
    TaskLock& operator=(const TaskLock&) = delete;

    void lock() { EnterCriticalSection(&cs_); }
    bool try_lock() { return TryEnterCriticalSection(&cs_) != 0; }
    void unlock() { LeaveCriticalSection(&cs_); }

private:
    CRITICAL_SECTION cs_;
};
