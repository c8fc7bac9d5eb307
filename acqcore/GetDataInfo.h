#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// What a getdata call tells its caller besides the values: the sample
// ranges [first, end) of each stretch it copied, the task's sample rate and
// its trigger sample (all bits set when there is none). Sample numbers count
// from the start of acquisition, so they are 64-bit in both words.
struct GetDataInfo
{
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    double rate = 0.0;
    uint64_t trigger = UINT64_MAX;
};
