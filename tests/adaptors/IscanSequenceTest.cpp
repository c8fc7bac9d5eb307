/*
 * Checks IscanSequence::accept, which takes each datagram's 32-bit sequence number and answers
 * whether it is kept or dropped as late. Each case runs a fresh IscanSequence over its numbers in
 * order and compares every answer with the expected flag. Together the cases mark out equal and
 * rising numbers, wrap-around past 0xFFFFFFFF, a first datagram taken whatever its number, and
 * where ResyncDistance puts the line between a late datagram and a restart.
 */
#include <gtest/gtest.h>

#include <vector>

#include "IscanSequence.h"

namespace {

struct Step
{
    uint32_t sequence;
    bool taken;
};

struct Case
{
    const char* what;
    std::vector<Step> steps;
};

TEST(IscanSequence, DropsLateDatagramsAndFollowsRestarts)
{
    const Case cases[] = {
        {"rising and equal numbers pass", {{1, true}, {2, true}, {2, true}, {10, true}}},
        {"an older number is dropped", {{10, true}, {5, false}, {11, true}}},
        {"wrap-around passes", {{0xFFFFFFF0u, true}, {0x00000002u, true}, {0xFFFFFFF5u, false}}},
        {"the first datagram is taken whatever its number", {{0x80000000u, true}, {0x80000001u, true}}},
        {"first number just below the wrap", {{0xFFFFFF80u, true}, {0xFFFFFF81u, true}}},
        // A tracker restart counts from 0 again: followed at once.
        {"restart after a long run", {{100000, true}, {100001, true}, {0, true}, {1, true}, {2, true}}},
        {"a late datagram after the restart", {{100000, true}, {0, true}, {5, true}, {3, false}, {6, true}}},
        {"late by the resync distance is still late",
         {{1000, true}, {1000 - IscanSequence::ResyncDistance, false}, {1001, true}}},
        {"one further back is a restart",
         {{1000, true}, {1000 - IscanSequence::ResyncDistance - 1, true}, {1000, true}}},
        {"a jump forward by more than half the range is followed", {{5, true}, {0x90000000u, true}, {0x90000001u, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new sequence, so the last number of one case never becomes the
        // reference for the next case's first.
        IscanSequence sequence;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(sequence.accept(c.steps[i].sequence), c.steps[i].taken) << "step " << i;
    }
}

} // namespace
