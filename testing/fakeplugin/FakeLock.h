#pragma once

#include <windows.h>

// A task's own lock, as every real task keeps one.
class FakeLock
{
public:
    FakeLock() { InitializeCriticalSection(&cs_); }
    ~FakeLock() { DeleteCriticalSection(&cs_); }
    FakeLock(const FakeLock&) = delete;
    FakeLock& operator=(const FakeLock&) = delete;

    void lock() { EnterCriticalSection(&cs_); }
    bool try_lock() { return TryEnterCriticalSection(&cs_) != 0; }
    void unlock() { LeaveCriticalSection(&cs_); }

private:
    CRITICAL_SECTION cs_;
};
