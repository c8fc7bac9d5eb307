#pragma once
#include <cstdint>

#include "Color.h"
#include "Rect.h"

// What a caller fills to ask for a screen.
struct Screen {
  int32_t adapter = -1;  // Direct3D adapter number; -1 when none
  Rect rect;             // client area in virtual-desktop pixels
  Color color;           // background, opaque black by default
};
