#pragma once

#include <cstdint>

#include "AcqcoreApi.h"

// A stopwatch on the performance counter. unit is the number of result
// units per second; 0 gives raw counter ticks.
class ACQCORE_API Timer
{
public:
    enum Precision : uint64_t {
        Ticks = 0,
        Seconds = 1,
        Milliseconds = 1000,
        Microseconds = 1000000,
    };

    Timer(Precision p = Milliseconds);

    void start();
    uint64_t elapsed64() const;
    unsigned long elapsed() const;
    uint64_t frequency64() const;

    uint64_t unit;
    int64_t start_; // counter value at the last start

private:
    static uint64_t freq_;
};
