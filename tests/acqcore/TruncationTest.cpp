// The doubles-to-integers family every module uses for numbers from
// scripts: indices, sub-codes, counts, codes and ports.
#include "Truncation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace acqcore_numbers;

namespace {

// NaN and the infinities stand for inputs no integer can hold.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Values are truncated toward zero, so 2147483647.9 still gives INT32_MAX. Anything outside the
// int32 range, including 2147483648.0, 1e300, NaN and both infinities, gives INT32_MIN.
TEST(Truncation, ToInt32TowardZeroAndNonsenseMatchesNothing)
{
    struct Case {
        double in;
        int32_t out;
    } cases[] = {
        {5, 5}, {5.9, 5}, {-5.9, -5}, {0.99, 0}, {43.9, 43}, {-0.5, 0}, {-1.0, -1}, {-43.9, -43},
        {2147483647.0, INT32_MAX}, {2147483647.9, INT32_MAX}, {2147483648.0, INT32_MIN},
        {-2147483648.0, INT32_MIN}, {-2147483648.9, INT32_MIN}, {-2147483649.0, INT32_MIN},
        {1e300, INT32_MIN}, {kNaN, INT32_MIN}, {kInf, INT32_MIN}, {-kInf, INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(truncate_to_int32(c.in), c.out) << c.in;
}

TEST(Truncation, ToUint64ModuloTwoToThe64)
{
    // 2^63 is the result for NaN, the infinities and 2^63 itself. Other values are truncated, then
    // reduced modulo 2^64: -2.7 becomes -2, which wraps to UINT64_MAX - 1, and 2^64 +
    // 4096*4096*1024 (2^34) gives 2^34.
    const uint64_t none = uint64_t(1) << 63;
    const double two64 = 18446744073709551616.0;
    struct Case {
        double in;
        uint64_t out;
    } cases[] = {
        {0.0, 0}, {5.99, 5}, {-0.5, 0}, {5000.9, 5000}, {70000, 70000},
        {-1.0, UINT64_MAX}, {-2.7, UINT64_MAX - 1},
        {9007199254740993.0, 9007199254740992ull},  // the double nearest 2^53+1
        {9223372036854775808.0, none},              // 2^63 itself
        {two64, 0},                                 // 2^64 wraps to 0
        {two64 + 4096.0 * 4096.0 * 1024.0, uint64_t(1) << 34},
        {two64 * 3 + 16384, 16384},                 // doubles are 8192 apart there
        {-two64, 0},
        {kNaN, none}, {kInf, none}, {-kInf, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(truncate_to_uint64(c.in), c.out) << c.in;
}

} // namespace
