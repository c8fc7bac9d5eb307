#include <gtest/gtest.h>

#include <vector>

#include "SourceMatrix.h"

namespace {

TEST(SourceMatrix, ReadsColumnAfterColumnAndIgnoresALeftover)
{
    // Rows (1, 0, 1) and (5, 100, 0.5) as a script passes them, plus one
    // number too many for whole rows.
    Property value(std::vector<double>{1, 5, 0, 100, 1, 0.5, 99});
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
