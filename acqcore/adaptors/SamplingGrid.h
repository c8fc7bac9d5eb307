#pragma once

#include <cstdint>

// Which milliseconds of a task's clock carry a sample: 0, period,
// 2 x period, ... A grab walks every millisecond from the last one it
// processed up to now, so samples that fell due while grabs were late (a
// busy lock, a late tick) are all stored at once and the sample count
// follows the elapsed time.
struct SamplingGrid
{
    uint64_t ticks = 0;  // milliseconds already processed
    uint64_t phase = 0;  // position of the next millisecond within the period
    uint64_t period = 1; // milliseconds per sample, never 0

    void restart(uint64_t samplePeriod)
    {
        ticks = 0;
        phase = 0;
        period = samplePeriod == 0 ? 1 : samplePeriod;
    }

    void rewind()
    {
        ticks = 0;
        phase = 0;
    }

    // Calls store() once for each sample due in [ticks, now).
    template <typename Store>
    void advance(uint64_t now, Store&& store)
    {
        for (; ticks < now; ++ticks) {
            if (phase == 0)
                store();
            phase = (phase + 1) % period;
        }
    }
};
