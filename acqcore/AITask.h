#pragma once

#include <cstdint>

#include "AnalogChannels.h"
#include "EventLogger.h"
#include "Setable.h"
#include "SoftwareTimer.h"
#include "StartableEx.h"

// Base of every analog-input task.
class ACQCORE_API AITask : public StartableEx, public Setable, public EventLogger, public AnalogChannels, public SoftwareTimer
{
public:
    explicit AITask(uint64_t taskNumber);
    AITask(const AITask& other);
    AITask& operator=(const AITask& other);

    virtual size_t getsample(double* out, size_t outSize, void* reserved) = 0;
    // Lends the task a buffer owned by the caller (the gateway's touch slots).
    virtual void set_extbuf(double* buffer, size_t count);

    void grabSample(bool force) override;

protected:
    uint64_t taskNumber;
    double* extbuf;
    size_t extbufSize;
};
