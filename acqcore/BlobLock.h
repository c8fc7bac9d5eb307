/*
 * Wraps a Windows critical section that lives as long as the object, plus a scoped guard that
 * enters it on construction and leaves it on destruction. Neither can be copied. The guard holds
 * the lock by reference, so the lock must outlive it.
 */
#pragma once

#include <windows.h>

// The critical section of a sample buffer, owned for the buffer's lifetime.
class BlobLock
{
public:
    BlobLock() { InitializeCriticalSection(&cs_); }
    ~BlobLock() { DeleteCriticalSection(&cs_); }
    BlobLock(const BlobLock&) = delete;
    BlobLock& operator=(const BlobLock&) = delete;

    void lock() { EnterCriticalSection(&cs_); }
    void unlock() { LeaveCriticalSection(&cs_); }

private:
    CRITICAL_SECTION cs_;
};

class BlobGuard
{
public:
    explicit BlobGuard(BlobLock& lock) : lock_(lock) { lock_.lock(); }
    ~BlobGuard() { lock_.unlock(); }
    BlobGuard(const BlobGuard&) = delete;
    BlobGuard& operator=(const BlobGuard&) = delete;

private:
    BlobLock& lock_;
};
