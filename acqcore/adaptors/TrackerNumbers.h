#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Numbers from scripts become integers here. A NaN, an infinity or a value
// out of range must not reach a plain cast (undefined behaviour); they give
// what the processor's own truncation gives, which matches no real code or
// port.
namespace tracker_numbers {

// Truncation toward zero; NaN and values outside int give INT_MIN.
inline int TruncateToInt(double v)
{
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Truncation toward zero, negative values wrapping modulo 2^64; NaN and
// infinities give 0x8000000000000000.
inline uint64_t TruncateToUint64(double v)
{
    if (!std::isfinite(v))
        return 0x8000000000000000ull;
    const double two64 = 18446744073709551616.0;
    const double two63 = 9223372036854775808.0;
    double m = std::fmod(std::trunc(v), two64); // exact, in (-2^64, 2^64)
    bool negative = m < 0;
    double magnitude = negative ? -m : m;
    // Split so that magnitudes of 2^63 and above convert without overflow.
    uint64_t u = magnitude >= two63 ? static_cast<uint64_t>(magnitude - two63) + 0x8000000000000000ull
                                    : static_cast<uint64_t>(magnitude);
    return negative ? 0 - u : u;
}

} // namespace tracker_numbers
