#pragma once
#include <gtest/gtest.h>
#include <objbase.h>

#include <memory>
#include <vector>

#include "Color.h"
#include "Drawable.h"
#include "pictor.h"

// The engine with its display list open to the test, which can so give the
// screens a display configuration of its own choosing.
class TestEngine : public pictor {
public:
  std::vector<DisplayInfo>& displaylist() { return displays_; }
};

// An engine on the test display (Xvfb under Wine): screens are made by the
// test, the engine and every screen go when the test ends.
class ScreenFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Opens a windowed subject screen at rect, background colour c.
  Drawable* OpenSubject(const Rect& rect, Color c = Color(0u));
  Drawable* OpenControl(const Rect& rect, Color c = Color(0u));

  // The back buffer as RGB triples, row by row (unpacked from the
  // MATLAB-ordered capture).
  struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> planes;  // H x W x 3, column-major per plane
    Color at(int x, int y) const;
  };
  static Picture Capture(Drawable* screen);

  std::unique_ptr<TestEngine> engine;
};
