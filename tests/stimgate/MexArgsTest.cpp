#include "MexArgs.h"
#include "MexHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace stimgate;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(Truncation, ToInt32) {
  struct Case {
    double in;
    int32_t out;
  } cases[] = {
      {43.9, 43},           {-0.5, 0},
      {-1.0, -1},           {-43.9, -43},
      {2147483647.0, INT32_MAX},
      {2147483647.9, INT32_MAX},
      {2147483648.0, INT32_MIN},
      {-2147483648.9, INT32_MIN},
      {-2147483649.0, INT32_MIN},
      {kNaN, INT32_MIN},    {kInf, INT32_MIN},
      {-kInf, INT32_MIN},   {1e300, INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(truncate_to_int32(c.in), c.out) << c.in;
}

TEST(Truncation, ToUint64ModuloTwoToThe64) {
  const uint64_t none = uint64_t(1) << 63;
  struct Case {
    double in;
    uint64_t out;
  } cases[] = {
      {0.0, 0},
      {5.99, 5},
      {-0.5, 0},
      {-1.0, UINT64_MAX},
      {-2.7, UINT64_MAX - 1},
      {9007199254740993.0, 9007199254740992ull},   // the double nearest 2^53+1
      {18446744073709551616.0, 0},                 // 2^64 wraps to 0
      {18446744073709551616.0 * 3 + 16384, 16384},  // doubles are 8192 apart there
      {-18446744073709551616.0, 0},
      {kNaN, none},
      {kInf, none},
      {-kInf, none},
  };
  for (const Case& c : cases) EXPECT_EQ(truncate_to_uint64(c.in), c.out) << c.in;
}

TEST(TextConverter, CharArraysGiveTheirTextAndAnythingElseNothing) {
  using namespace mexhost;
  EXPECT_EQ(std::string(text_of(S("iscan").get())), "iscan");
  EXPECT_EQ(std::string(text_of(S("Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC").get())), "Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC");
  EXPECT_EQ(std::string(text_of(S("").get())), "");
  EXPECT_EQ(std::string(text_of(D(5).get())), "");
  EXPECT_EQ(std::string(text_of(Cell(S("mouse")).get())), "");
  EXPECT_EQ(std::string(text_of(nullptr)), "");
}

TEST(FunctionIndex, ReadsScalarsOfNumericLogicalAndCharArrays) {
  using namespace mexhost;
  EXPECT_EQ(function_index(D(43.9).get()), 43);
  EXPECT_EQ(function_index(L(true).get()), 1);
  EXPECT_EQ(function_index(S("\x05").get()), 5);
  EXPECT_EQ(function_index(D({7, 8}).get()), 7);
  EXPECT_EQ(function_index(Empty().get()), INT32_MIN);
  EXPECT_EQ(function_index(Cell(D(3)).get()), INT32_MIN);
}

}  // namespace
