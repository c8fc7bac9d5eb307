/*
 * Checks a sampling grid that, each time it is advanced to a millisecond, calls a store callback
 * once for every period tick before that millisecond it has not stored yet, with ticks holding
 * that tick's millisecond during the callback. restart sets the period and starts the grid again,
 * and rewind starts it again at zero.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SamplingGrid.h"

namespace {

// Records the millisecond of every stored sample.
std::vector<uint64_t> Walk(SamplingGrid& grid, const std::vector<uint64_t>& grabs)
{
    std::vector<uint64_t> stored;
    for (uint64_t now : grabs)
        grid.advance(now, [&] { stored.push_back(grid.ticks); });
    return stored;
}

TEST(SamplingGrid, StoresOnThePeriodGridAndCatchesUp)
{
    struct Case
    {
        const char* what;
        uint64_t period;
        std::vector<uint64_t> grabs;
        std::vector<uint64_t> stored;
    };
    const Case cases[] = {
        {"every ms at 1000 Hz", 1, {1, 2, 3}, {0, 1, 2}},
        {"a late grab takes every missed ms", 1, {1, 5}, {0, 1, 2, 3, 4}},
        {"a grab at the same ms stores nothing", 1, {2, 2, 1}, {0, 1}},
        {"500 Hz on even ms", 2, {1, 2, 3, 4, 5}, {0, 2, 4}},
        {"200 Hz catching up in one grab", 5, {23}, {0, 5, 10, 15, 20}},
        {"1 Hz", 1000, {999, 1000, 1001}, {0, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SamplingGrid grid;
        grid.restart(c.period);
        EXPECT_EQ(Walk(grid, c.grabs), c.stored);
    }
}

TEST(SamplingGrid, CountFollowsElapsedTimeWhateverTheGrabPattern)
{
    // However the grabs fall, after T ms a task at period p holds ceil(T/p)
    // samples.
    for (uint64_t period : {1, 2, 4, 8, 10, 40, 125}) {
        SamplingGrid grid;
        grid.restart(period);
        size_t count = 0;
        uint64_t now = 0;
        // The steps cycle through 1 to 37 ms, so grabs fall unevenly. For example, period 5 ending
        // at now = 23 must hold (23 + 4) / 5 = 5 samples: 0, 5, 10, 15 and 20.
        for (uint64_t step = 1; now < 5000; step = step % 37 + 1) {
            now += step;
            grid.advance(now, [&] { ++count; });
        }
        EXPECT_EQ(count, (now + period - 1) / period) << "period " << period;
    }
}

TEST(SamplingGrid, APeriodOfZeroIsTakenAsOne)
{
    SamplingGrid grid;
    grid.restart(0);
    EXPECT_EQ(Walk(grid, {3}), (std::vector<uint64_t>{0, 1, 2}));
}

TEST(SamplingGrid, RewindStartsTheGridAgain)
{
    SamplingGrid grid;
    grid.restart(4);
    Walk(grid, {6});
    grid.rewind();
    EXPECT_EQ(Walk(grid, {5}), (std::vector<uint64_t>{0, 4}));
}

} // namespace
