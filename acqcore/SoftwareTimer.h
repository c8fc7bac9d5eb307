#pragma once

#include "AcqcoreApi.h"
#include "TimerSet.h"

// The hook of the 1 ms software clock. The clock calls grabSample(false),
// which must only try the task's lock, never block and never throw; a
// task's queries call grabSample(true) under their lock to take what fell
// due since the last tick.
class ACQCORE_API SoftwareTimer
{
public:
    SoftwareTimer();
    SoftwareTimer(const SoftwareTimer& other);
    SoftwareTimer& operator=(const SoftwareTimer& other);

    virtual void grabSample(bool force) = 0;

protected:
    // Tasks join the clock from start and leave it from stop; a task's own
    // destructor stops it before its members go.
    static void startSoftwareTimer(SoftwareTimer* task);
    static void stopSoftwareTimer(SoftwareTimer* task);

    static TimerSet timerSet_;
};
