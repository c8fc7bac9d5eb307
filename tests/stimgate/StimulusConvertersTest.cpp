// The stimulus handlers' converters: what they accept, the none rule and
// the key-colour shift of the edge and row colours, and their fixed texts.
#include "MexArgs.h"
#include "MexHost.h"
#include "StimulusConverters.h"
#include "pictor_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace stimgate;
using namespace mexhost;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Color rgb(uint8_t r, uint8_t g, uint8_t b) { return Color(0, r, g, b); }

// Each element is cut to its low byte: 256 gives 0 and -1 gives 255. Decimals are truncated, so
// 1.9 gives 1, and any fourth element is ignored. Unlike edge and face colours, 30 31 32 comes
// back unchanged.
TEST(ColourConverters, PlainColourCutsToTheLowByteAndKeepsTheKeyColour) {
  const uint8_t bytes[] = {30, 31, 32, 99};
  struct Case {
    const char* name;
    Array input;
    Color expected;
  } cases[] = {
      {"low 8 bits", D({256, -1, 0}), rgb(0, 255, 0)},
      {"truncated", D({1.9, 254.7, 7.2, 99}), rgb(1, 254, 7)},
      {"NaN is 0", D({kNaN, 5, 5}), rgb(0, 5, 5)},
      {"key colour kept", D({30, 31, 32}), rgb(30, 31, 32)},
      {"uint8 as is", Numeric(mxUINT8_CLASS, 1, 4, bytes), rgb(30, 31, 32)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(color_of(c.input.get()), c.expected) << c.name;
    EXPECT_EQ(color_of(c.input.get()).a, 0) << c.name;
  }
}

// The first three elements are the edge colour and the next three the face. A negative or NaN
// element makes only that colour none. Three or five elements leave the face none, and 30 31 32
// becomes 30 31 31.
TEST(ColourConverters, EdgeAndFaceJudgeEachColourByItsOwnElements) {
  struct Case {
    const char* name;
    Array input;
    bool edge_none, face_none;
    Color edge, face;
  } cases[] = {
      {"negative edge", D({256, -1, 0, 255, 0, 0}), true, false, Color(0u), rgb(255, 0, 0)},
      {"NaN face", D({1, 2, 3, kNaN, 0, 0}), false, true, rgb(1, 2, 3), Color(0u)},
      {"three elements", D({1, 0, 0}), false, true, rgb(1, 0, 0), Color(0u)},
      {"five elements", D({1, 0, 0, 4, 5}), false, true, rgb(1, 0, 0), Color(0u)},
      {"key colour shifted", D({30, 31, 32, 30, 31, 32}), false, false, rgb(30, 31, 31), rgb(30, 31, 31)},
  };
  for (const Case& c : cases) {
    EdgeFace ef = edge_face_of(c.input.get());
    EXPECT_EQ(ef.edge.none, c.edge_none) << c.name;
    EXPECT_EQ(ef.face.none, c.face_none) << c.name;
    EXPECT_EQ(ef.edge.color, c.edge) << c.name;
    EXPECT_EQ(ef.face.color, c.face) << c.name;
  }
  // None is opaque black.
  EXPECT_EQ(edge_face_of(D({-1, 0, 0}).get()).edge.color.value(), 0xFF000000u);
}

TEST(ColourConverters, RowColourRepeatsTheLastRowAndShiftsTheKey) {
  // Rows [1 2 3; 30 31 32] column by column.
  Array m = Matrix(2, 3, {1, 30, 2, 31, 3, 32});
  EXPECT_EQ(row_color_of(m.get(), 0).color, rgb(1, 2, 3));
  EXPECT_EQ(row_color_of(m.get(), 1).color, rgb(30, 31, 31));
  // Row 5 of a two-row matrix falls back on the last row, shifted like row 1.
  EXPECT_EQ(row_color_of(m.get(), 5).color, rgb(30, 31, 31));
  Array none = Matrix(1, 3, {0, -5, 0});
  // One negative element makes the whole row none.
  EXPECT_TRUE(row_color_of(none.get(), 0).none);
  EXPECT_FALSE(row_color_of(m.get(), 0).none);
}

// Doubles truncate toward zero, so 3.9 gives 3 and -2.9 gives -2. int32 input is read as is, and
// only the first two or four elements count. NaN and 1e300 both come out as INT32_MIN.
TEST(PlaceConverters, PointsRectsAndSizesFromDoublesAndInt32) {
  const int32_t ints[] = {-7, 8, 9, 10};
  EXPECT_EQ(point_of(D({3.9, -2.9}).get()), Point(3, -2));
  EXPECT_EQ(point_of(Numeric(mxINT32_CLASS, 1, 4, ints).get()), Point(-7, 8));
  EXPECT_EQ(point_of(D({kNaN, 1e300}).get()), Point(INT32_MIN, INT32_MIN));
  EXPECT_EQ(rect_of(D({1, 2, 3.5, 4.5, 99}).get()), Rect(1, 2, 3, 4));
  EXPECT_EQ(rect_of(Numeric(mxINT32_CLASS, 1, 4, ints).get()), Rect(-7, 8, 9, 10));
  EXPECT_EQ(size_of(D({640.7, 480}).get()), Size(640, 480));
  // A 2 by 1 column works as a size; ints + 2 supplies 9 and 10.
  EXPECT_EQ(size_of(Numeric(mxINT32_CLASS, 2, 1, ints + 2).get()), Size(9, 10));
}

// Each of r, g and b is divided by 255, so 51 gives 0.2; a is not in the 1 by 3 row.
TEST(ColourOut, ComponentsOverTwoFiftyFive) {
  MxArray row = color_out(Color(255, 255, 51, 0));
  ASSERT_EQ(mxGetM(row.get()), 1u);
  ASSERT_EQ(mxGetN(row.get()), 3u);
  EXPECT_DOUBLE_EQ(mxGetPr(row.get())[0], 1.0);
  EXPECT_DOUBLE_EQ(mxGetPr(row.get())[1], 0.2);
  EXPECT_DOUBLE_EQ(mxGetPr(row.get())[2], 0.0);
}

// Each conversion must throw; no throw is reported with the expected text. Any exception type
// other than the two caught here escapes and fails the test.
TEST(Converters, RefuseWithTheirFixedTexts) {
  const uint8_t bytes[] = {1, 2, 3};
  struct Case {
    const char* expected;
    // The empty and n-by-3 checks of row colours are the only ones that come as pictor_error.
    bool engine_error;  // a pictor_error rather than an input error
    std::function<void()> convert;
  } cases[] = {
      {"Color must be a 3-element vector.", false, [] { color_of(D({1, 2}).get()); }},
      {"Color must be a 3-element vector.", false, [] { color_of(Empty().get()); }},
      {"[r g b] must be uint8 or double.", false, [] { color_of(S("abc").get()); }},
      {"[r g b] must be double.", false, [&] { edge_face_of(Numeric(mxUINT8_CLASS, 1, 3, bytes).get()); }},
      {"Edgecolor must be a 3-element vector.", false, [] { edge_face_of(D({1, 2}).get()); }},
      {"[r g b] must be double.", false, [] { row_color_of(Cell(D(1)).get(), 0); }},
      {"Color cannot be empty.", true, [] { row_color_of(Matrix(0, 3, {}).get(), 0); }},
      {"Color must be n-by-3.", true, [] { row_color_of(D({1, 2, 3, 4}).get(), 0); }},
      {"Point must be a 2-element vector.", false, [] { point_of(D(1).get()); }},
      {"[x y] must be int32.", false, [] { point_of(Numeric(mxINT16_CLASS, 1, 2).get()); }},
      {"Rect must be a 4-element vector.", false, [] { rect_of(D({1, 2, 3}).get()); }},
      {"[left top right bottom] must be int32.", false, [] { rect_of(S("abcd").get()); }},
      {"Size must be a 2-element vector.", false, [] { size_of(Empty().get()); }},
      {"[w h] must be double.", false, [] { size_of(Array(mxCreateLogicalMatrix(1, 2)).get()); }},
  };
  for (const Case& c : cases) {
    try {
      c.convert();
      ADD_FAILURE() << c.expected;
    } catch (const ArgumentError& e) {
      EXPECT_FALSE(c.engine_error) << c.expected;
      EXPECT_STREQ(e.what(), c.expected);
    } catch (const pictor_error& e) {
      EXPECT_TRUE(c.engine_error) << c.expected;
      EXPECT_STREQ(e.what(), c.expected);
    }
  }
}

}  // namespace
