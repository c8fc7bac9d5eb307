/*
 * Checks the conversions adaptors apply to numbers a script passes. TruncateToInt cuts toward zero
 * and maps anything outside int's range, infinities and NaN to int's minimum. TruncateToUint64
 * wraps modulo 2^64, so a port keeps the low 16 bits. SourceMatrix reads a flat vector column
 * after column and drops numbers that do not fill a whole row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "SourceMatrix.h"
#include "TrackerNumbers.h"

namespace {

using namespace tracker_numbers;

const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(TrackerNumbers, CodesTruncateTowardZeroAndNonsenseMatchesNoCode)
{
    struct Case
    {
        double in;
        int out;
    };
    const int Min = std::numeric_limits<int>::min();
    // 2147483648.0 is one past the largest int, so it gives Min like NaN does instead of wrapping.
    const Case cases[] = {
        {5, 5}, {5.9, 5}, {-5.9, -5}, {1.0, 1}, {0.99, 0}, {2147483647.0, 2147483647}, {-2147483648.0, Min},
        {2147483648.0, Min}, {-2147483649.0, Min}, {1e300, Min}, {Inf, Min}, {-Inf, Min}, {NaN, Min},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TruncateToInt(c.in), c.out) << c.in;
}

TEST(TrackerNumbers, PortsKeepTheLow16BitsOfTheTruncatedNumber)
{
    struct Case
    {
        double in;
        uint64_t port;
    };
    const Case cases[] = {
        {5000, 5000}, {5000.9, 5000}, {0, 0}, {65535, 65535}, {65536, 0}, {70000, 4464},
        {-1, 65535},   // negative numbers wrap modulo 2^64
        {-0.5, 0},     // truncated first
        {18446744073709551616.0 + 4096.0 * 4096.0 * 1024.0, 0}, // 2^64 + 2^34 wraps to 2^34
        {NaN, 0},      // a Port without a number
        {Inf, 0},
    };
    // Worked: 70000 is 65536 + 4464, so the mask leaves 4464.
    for (const Case& c : cases)
        EXPECT_EQ(TruncateToUint64(c.in) & 0xFFFF, c.port) << c.in;
    EXPECT_EQ(TruncateToUint64(-1), ~0ull);
    EXPECT_EQ(TruncateToUint64(9223372036854775808.0), 0x8000000000000000ull);
}

TEST(SourceMatrix, ReadsColumnAfterColumnAndIgnoresALeftover)
{
    // Rows (1, 0, 1) and (5, 100, 0.5) as a script passes them, plus one
    // number too many for whole rows.
    Property value(std::vector<double>{1, 5, 0, 100, 1, 0.5, 99});
    // 7 numbers over 3 columns give 2 whole rows and leave 99 over. Element (row, column) sits at
    // column * rows + row, so at(1, 2) is index 5, which holds 0.5.
    SourceMatrix source(value, 3);
    ASSERT_EQ(source.rows(), 2u);
    EXPECT_EQ(source.at(1, 0), 5);
    EXPECT_EQ(source.at(1, 1), 100);
    EXPECT_EQ(source.at(1, 2), 0.5);
    EXPECT_EQ(source.at(0, 2), 1);
    EXPECT_EQ(SourceMatrix(Property(std::vector<double>{1, 2}), 3).rows(), 0u);
    EXPECT_EQ(SourceMatrix(Property(), 4).rows(), 0u);
}

} // namespace
