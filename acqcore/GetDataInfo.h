#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// What a getdata call tells its caller besides the values: the sample
// ranges [first, end) of each stretch it copied, the task's sample rate and
// its trigger sample (all bits set when there is none).
struct GetDataInfo
{
    std::vector<std::pair<size_t, size_t>> ranges;
    double rate = 0.0;
    size_t trigger = static_cast<size_t>(-1);
};
