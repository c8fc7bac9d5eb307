#pragma once

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "AITask.h"

// One joystick sample as its two raw words: x and y, then the button mask
// and the time.
struct JoyReading
{
    int32_t x, y;
    uint32_t mask, time;
};

inline JoyReading JoyWords(const double* values)
{
    uint64_t word[2];
    std::memcpy(word, values, sizeof word);
    return {static_cast<int32_t>(word[0]), static_cast<int32_t>(word[0] >> 32), static_cast<uint32_t>(word[1]),
            static_cast<uint32_t>(word[1] >> 32)};
}

// The task's getsample, which must give both words.
inline JoyReading JoySample(AITask& task)
{
    double out[2] = {};
    EXPECT_EQ(task.getsample(out, 2, nullptr), 2u);
    return JoyWords(out);
}
