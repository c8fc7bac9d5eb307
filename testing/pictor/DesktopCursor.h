#pragma once
// The desktop cursor's position as a test sees it under Wine. The X pointer
// holds the truth once a move has been made; but another program on the
// desktop that has been busy can still hand Wine a pointer position from
// before the move (an X event it reads late), and for a tenth of a second
// GetCursorPos answers with that. A cursor that settles at the expected
// point within a second is there; one that never does is somewhere else.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "Eventually.h"

inline ::testing::AssertionResult CursorSettlesAt(LONG x, LONG y) {
  POINT at{};
  if (WaitFor([&] { return GetCursorPos(&at) && at.x == x && at.y == y; }, std::chrono::seconds(1)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the cursor is at " << at.x << "," << at.y << ", not " << x << "," << y;
}
