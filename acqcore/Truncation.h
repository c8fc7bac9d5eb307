#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Numbers from scripts become integers here, for every module: indices,
// sub-codes, counts, codes, ports and times arrive as doubles. A NaN, an
// infinity or a value out of range must not reach a plain cast (undefined
// behaviour); each gives a fixed value that matches no real code, index or
// port.
namespace acqcore_numbers {

// Truncation toward zero; NaN and values that do not fit give INT32_MIN.
inline int32_t truncate_to_int32(double value)
{
    // Written so that NaN fails the range test.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Truncation toward zero, modulo 2^64 (so -1 gives 2^64 - 1); NaN and
// infinities give 2^63.
inline uint64_t truncate_to_uint64(double value)
{
    if (!std::isfinite(value))
        return uint64_t(1) << 63;
    constexpr double two64 = 18446744073709551616.0;
    constexpr double two63 = 9223372036854775808.0;
    const double magnitude = std::fmod(std::trunc(std::fabs(value)), two64); // exact for doubles
    // Split at 2^63 so that large magnitudes convert without overflow on
    // either word size.
    const uint64_t low = magnitude >= two63 ? static_cast<uint64_t>(magnitude - two63) + (uint64_t(1) << 63)
                                            : static_cast<uint64_t>(magnitude);
    return value < 0 ? uint64_t(0) - low : low;
}

} // namespace acqcore_numbers
