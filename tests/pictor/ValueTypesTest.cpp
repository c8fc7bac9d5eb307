/*
 * Checks small value types and error helpers by their results. A 32-bit colour is read either as a
 * COLORREF or as 0xAARRGGBB, depending on its top byte. Rect::center rounds in integer division.
 * pictor_error formats printf-style and caps its text. ReportWin32Failure throws a
 * std::runtime_error, not a pictor_error, that carries the place, the call, the system's text and
 * the code.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Color.h"
#include "Rect.h"
#include "Win32Failure.h"
#include "pictor_error.h"

// Values up to 0x00FFFFFF are COLORREFs (0x00BBGGRR) with alpha forced to 255, so 0x0000FF is red.
// From 0x01000000 up, the nonzero top byte is the alpha and the rest is RRGGBB.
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
  // The same red comes back in both layouts: colorref() gives BGR order and value() gives
  // 0xAARRGGBB with alpha 255.
  EXPECT_EQ(Color(0x0000FFu).colorref(), 0x000000FFu);
  EXPECT_EQ(Color(0x0000FFu).value(), 0xFFFF0000u);
  // A zero top byte in the 32-bit form means a COLORREF and so alpha 255, which leaves the
  // four-component constructor as the only way to get alpha 0.
  EXPECT_EQ(Color(0, 1, 2, 3).value(), 0x00010203u);  // transparent only from components
}

// The expected centres equal left + (right - left) / 2 in integer division. For example, -3 + 3/2
// = -3 + 1 = -2, and 20 + 7/2 = 23.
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
  // 5000 characters come back as exactly 2047.
  EXPECT_EQ(std::string(w.what()).size(), 2047u);
  // A warning is still a pictor_error wherever it is not singled out.
  EXPECT_THROW(throw pictor_warning("w"), pictor_error);
}

TEST(Win32Failure, ThrowsAStandardExceptionWithTheSystemText) {
  // Only the file name after the last '/' or '\\' is kept, without ".cpp", and "pictor/" is put in
  // front whatever folders came before it.
  EXPECT_EQ(PictorSourcePath("/a/b/pictor/GdiGraphic.cpp"), "pictor/GdiGraphic");
  EXPECT_EQ(PictorSourcePath("C:\\x\\Box.cpp"), "pictor/Box");
  try {
    ReportWin32Failure("pictor/GdiGraphic", 42, "::CreateCompatableDC", ERROR_FILE_NOT_FOUND);
    FAIL() << "returned";
  } catch (const pictor_error&) {
    // The first matching handler wins, so this catch must come before the runtime_error one to
    // report a pictor_error as a failure.
    FAIL() << "a pictor_error, not a standard exception";
  } catch (const std::runtime_error& e) {
    // Where, the line, the call, the system's own text for the code (its
    // wording is the system's), then the code.
    const std::string text = e.what();
    const std::string head = "pictor/GdiGraphic, Line 42, ::CreateCompatableDC: ";
    const std::string tail = " (code: 0x2)";
    // rfind with start 0 matches only at the beginning, so this is a starts-with test.
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    // Strictly greater, so the system's text between head and tail is not empty.
    ASSERT_GT(text.size(), head.size() + tail.size()) << text;
    // ERROR_FILE_NOT_FOUND is 2, printed in hex as 0x2.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    std::string system = text.substr(head.size(), text.size() - head.size() - tail.size());
    // Lower-cased so that "File" and "file" both match.
    for (char& ch : system) ch = char(tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(system.find("file"), std::string::npos) << "the text of ERROR_FILE_NOT_FOUND: " << text;
  }
}
