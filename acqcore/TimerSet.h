#pragma once

#include <windows.h>

#include <atomic>
#include <set>

#include "AcqcoreApi.h"
#include "CriticalSection.h"

class SoftwareTimer;

// The tasks registered with the 1 ms software clock, the lock that orders
// registrations against the tick's walk, and the one tick thread.
//
// The tick thread busy-loops on the performance counter and yields instead
// of sleeping; on each new whole millisecond it tries the set's lock and, if
// it is free, calls grabSample(false) on every task. It never waits for a
// lock, so a task may call into the clock while holding its own.
class ACQCORE_API TimerSet : public std::set<SoftwareTimer*>
{
public:
    TimerSet();
    virtual ~TimerSet();
    TimerSet(const TimerSet&) = delete;
    TimerSet& operator=(const TimerSet&) = delete;

    void add(SoftwareTimer* task);
    void remove(SoftwareTimer* task);

    // Tick threads running now, and the most that ever ran at once.
    int threads() const;
    int mostThreads() const;

protected:
    // Starts a thread running main(this); null when it cannot.
    virtual HANDLE createThread(LPTHREAD_START_ROUTINE main);

private:
    static DWORD WINAPI threadMain(void* param);
    void tick();
    void launch();
    void joinEnded();

    // The run flag, with the hand-over a quick restart needs: a thread that
    // has not yet seen a stop is simply kept running. Idle: no thread runs
    // (none is needed, or its launch failed).
    enum State { Idle, Running, StopAsked, Ending };

    CriticalSection cs_;
    std::atomic<int> state_;
    HANDLE thread_;
    std::atomic<int> alive_;
    std::atomic<int> mostAlive_;
};
