/*
 * Abstract base that joins start control, settings, the event log, the digital line list and the
 * software timer into one digital task; each subclass supplies putvalue and getvalue.
 */
#pragma once

#include <cstdint>

#include "DigitalLines.h"
#include "EventLogger.h"
#include "Setable.h"
#include "SoftwareTimer.h"
#include "StartableEx.h"

// Base of every digital input/output task.
class ACQCORE_API DIOTask : public StartableEx, public Setable, public EventLogger, public DigitalLines, public SoftwareTimer
{
public:
    explicit DIOTask(uint64_t taskNumber);
    DIOTask(const DIOTask& other);
    DIOTask& operator=(const DIOTask& other);

    virtual size_t putvalue(unsigned char* values, size_t n, void* reserved) = 0;
    virtual size_t getvalue(unsigned char* values, size_t n, void* reserved) = 0;

    void grabSample(bool force) override;

protected:
    // Given at construction and copied along with everything else.
    uint64_t taskNumber;
};
