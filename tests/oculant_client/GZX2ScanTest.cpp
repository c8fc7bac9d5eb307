// The hand scanner against the scanf conversions the records are defined by:
// blanks, signs, the delimiter right after the value, the end of the bytes
// given, and numbers that do not fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "GZX2Scan.h"

using gzx2::ScanCursor;

namespace {

struct IntCase {
  const char* text;
  int count;  // sscanf's result for "%d%c"
  int32_t value;
  char delimiter;
};

TEST(GZX2Scan, IntegersAsScanfReadsThem) {
  const int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
  const IntCase cases[] = {
      {"12;", 2, 12, ';'},
      {"  \t-7|", 2, -7, '|'},
      {"+5:", 2, 5, ':'},
      {"42", 1, 42, 0},            // no character left for %c
      {"42 ;", 2, 42, ' '},        // the delimiter is the very next character
      {"", -1, 0, 0},              // nothing at all
      {"   ", -1, 0, 0},           // only blanks
      {"x1;", 0, 0, 0},
      {"-;", 0, 0, 0},
      {"99999999999999999999;", 2, kMax, ';'},
      {"-99999999999999999999;", 2, kMin, ';'},
      {"2147483648;", 2, kMax, ';'},
      {"-2147483648;", 2, kMin, ';'},
      {"0x1A;", 2, 0, 'x'},
  };
  for (const IntCase& c : cases) {
    ScanCursor cursor(c.text, std::strlen(c.text));
    int32_t v = 0;
    char d = 0;
    EXPECT_EQ(cursor.ScanInts(&v, 1, &d), c.count) << c.text;
    if (c.count >= 1) {
      EXPECT_EQ(v, c.value) << c.text;
    }
    if (c.count == 2) {
      EXPECT_EQ(d, c.delimiter) << c.text;
    }
  }
}

TEST(GZX2Scan, ShortsAndUnsignedHoldOutOfRangeValuesAtTheirLimits) {
  struct {
    const char* text;
    int16_t value;
  } shorts[] = {{"-9999|", -9999}, {"40000;", 32767}, {"-40000;", -32768}};
  for (const auto& c : shorts) {
    ScanCursor cursor(c.text, std::strlen(c.text));
    int16_t v = 0;
    char d = 0;
    EXPECT_EQ(cursor.ScanShort(&v, &d), 2);
    EXPECT_EQ(v, c.value) << c.text;
  }
  struct {
    const char* text;
    uint32_t value;
  } unsigneds[] = {{"        21;", 21u}, {"4294967295;", 4294967295u}, {"4294967296;", 4294967295u}, {"-1;", 4294967295u}};
  for (const auto& c : unsigneds) {
    ScanCursor cursor(c.text, std::strlen(c.text));
    uint32_t v = 0;
    char d = 0;
    EXPECT_EQ(cursor.ScanUnsigned(&v, &d), 2);
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(GZX2Scan, FloatingForms) {
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    const char* text;
    int count;
    double value;
  } cases[] = {
      {"59.94;", 2, 59.94},  {" -0.5e2;", 2, -50.0},  {"+.25;", 2, 0.25},     {"0x1.8p1;", 2, 3.0},
      {"-INF;", 2, -inf},    {"infinity;", 2, inf},   {"1e999;", 2, inf},     {"-1e999;", 2, -inf},
      {"1e-999;", 2, 0.0},   {"5.;", 2, 5.0},         {".;", 0, 0},           {"+-1;", 0, 0},
      {"abc;", 0, 0},        {"", -1, 0},
  };
  for (const auto& c : cases) {
    ScanCursor cursor(c.text, std::strlen(c.text));
    double v = 0;
    char d = 0;
    EXPECT_EQ(cursor.ScanDoubles(&v, 1, &d), c.count) << c.text;
    if (c.count == 2) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_EQ(d, ';') << c.text;
    }
  }
  ScanCursor nan("nan(123);", 9);
  double v = 0;
  char d = 0;
  EXPECT_EQ(nan.ScanDoubles(&v, 1, &d), 2);
  EXPECT_TRUE(std::isnan(v));

  // Floats are read as floats: a value beyond float's range is infinite.
  ScanCursor big("1e39;", 5);
  float f = 0;
  EXPECT_EQ(big.ScanFloats(&f, 1, &d), 2);
  EXPECT_TRUE(std::isinf(f));
}

TEST(GZX2Scan, PairsNeedTheLiteralCommaRightAfterTheFirstValue) {
  struct {
    const char* text;
    int count;
  } cases[] = {{"0.5,0.25;", 3}, {"0.5, 0.25;", 3}, {"0.5 ,0.25;", 1}, {"0.5;", 1}, {"0.5,", 1}, {"0.5,0.25", 2}};
  for (const auto& c : cases) {
    ScanCursor cursor(c.text, std::strlen(c.text));
    float v[2] = {};
    char d = 0;
    EXPECT_EQ(cursor.ScanFloats(v, 2, &d), c.count) << c.text;
  }
}

// The text ends at the size given or at a zero byte: nothing past either
// is ever read, so a value cut by the end is read only as far as it goes.
TEST(GZX2Scan, NeverReadsPastTheBytesGiven) {
  const char text[] = "1234;";
  ScanCursor cut(text, 2);
  int32_t v = 0;
  char d = 0;
  EXPECT_EQ(cut.ScanInts(&v, 1, &d), 1);
  EXPECT_EQ(v, 12);

  const char zero[] = {'7', '\0', ';'};
  ScanCursor stopped(zero, sizeof zero);
  EXPECT_EQ(stopped.ScanInts(&v, 1, &d), 1);
  EXPECT_FALSE(stopped.MovePast(stopped.position(), ';'));
}

}  // namespace
