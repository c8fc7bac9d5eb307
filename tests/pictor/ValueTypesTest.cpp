#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Color.h"
#include "Rect.h"
#include "Win32Failure.h"
#include "pictor_error.h"

TEST(Color, ThirtyTwoBitValuesBelowTheAlphaRangeAreColorrefs) {
  struct Case {
    uint32_t in;
    uint8_t a, r, g, b;
  } cases[] = {
      {0x0000FFu, 255, 255, 0, 0},           // COLORREF red
      {0x00FF0000u, 255, 0, 0, 255},         // COLORREF blue
      {0x00FFFFFFu, 255, 255, 255, 255},     // the largest COLORREF
      {0x01000000u, 1, 0, 0, 0},             // the smallest D3D colour: black, alpha 1
      {0x80102030u, 0x80, 0x10, 0x20, 0x30}, // taken unchanged as 0xAARRGGBB
  };
  for (const Case& c : cases) {
    Color color(c.in);
    EXPECT_EQ(color.a, c.a) << std::hex << c.in;
    EXPECT_EQ(color.r, c.r) << std::hex << c.in;
    EXPECT_EQ(color.g, c.g) << std::hex << c.in;
    EXPECT_EQ(color.b, c.b) << std::hex << c.in;
  }
  EXPECT_EQ(Color(0x0000FFu).colorref(), 0x000000FFu);
  EXPECT_EQ(Color(0x0000FFu).value(), 0xFFFF0000u);
  EXPECT_EQ(Color(0, 1, 2, 3).value(), 0x00010203u);  // transparent only from components
}

TEST(Rect, CenterTruncatesTowardZero) {
  struct Case {
    Rect r;
    Point c;
  } cases[] = {
      {Rect(-3, -3, 0, 0), Point(-2, -2)},
      {Rect(0, 0, 3, 5), Point(1, 2)},
      {Rect(10, 20, 15, 27), Point(12, 23)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.r.center(), c.c);
}

TEST(PictorError, FormatsPrintfStyleAndKeepsAtMost2047Characters) {
  pictor_error e("Could not find Sound %d.", 99);
  EXPECT_STREQ(e.what(), "Could not find Sound 99.");
  std::string longText(5000, 'x');
  pictor_warning w("%s", longText.c_str());
  EXPECT_EQ(std::string(w.what()).size(), 2047u);
  // A warning is still a pictor_error wherever it is not singled out.
  EXPECT_THROW(throw pictor_warning("w"), pictor_error);
}

TEST(Win32Failure, ThrowsAStandardExceptionWithTheSystemText) {
  EXPECT_EQ(PictorSourcePath("/a/b/pictor/GdiGraphic.cpp"), "pictor/GdiGraphic");
  EXPECT_EQ(PictorSourcePath("C:\\x\\Box.cpp"), "pictor/Box");
  try {
    ReportWin32Failure("pictor/GdiGraphic", 42, "::CreateCompatableDC", ERROR_FILE_NOT_FOUND);
    FAIL() << "returned";
  } catch (const pictor_error&) {
    FAIL() << "a pictor_error, not a standard exception";
  } catch (const std::runtime_error& e) {
    std::string text = e.what();
    char expected[512];
    char* system = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<char*>(&system), 0, nullptr);
    ASSERT_NE(system, nullptr);
    snprintf(expected, sizeof expected, "pictor/GdiGraphic, Line 42, ::CreateCompatableDC: %s (code: 0x2)", system);
    LocalFree(system);
    EXPECT_EQ(text, expected);
  }
}
