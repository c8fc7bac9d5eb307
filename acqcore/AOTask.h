/*
 * Declares the abstract base of analog-output tasks. It inherits from four bases, keeps the task
 * number, and leaves stopping with a value, triggering, queuing data and the 64-bit output counts
 * to derived tasks.
 */
#pragma once

#include <cstdint>

#include "AnalogChannels.h"
#include "EventLogger.h"
#include "Setable.h"
#include "Startable.h"

// Base of every analog-output task.
class ACQCORE_API AOTask : public Startable, public Setable, public EventLogger, public AnalogChannels
{
public:
    explicit AOTask(uint64_t taskNumber);
    AOTask(const AOTask& other);
    AOTask& operator=(const AOTask& other);

    using Startable::stop;
    // The using-declaration keeps Startable's stop callable beside this overload.
    virtual void stop(size_t value) = 0;
    virtual void trigger() = 0;
    virtual size_t putdata(double* data, size_t n) = 0;
    virtual size_t putsample(double* data, size_t n) = 0;
    // Sample counts, 64-bit in both words.
    virtual uint64_t samplesOutput() = 0;
    virtual uint64_t samplesAvailable() = 0;

protected:
    uint64_t taskNumber;
};
