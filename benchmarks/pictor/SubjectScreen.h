// The 640 x 480 windowed subject screen the drawing benchmarks measure on.
#pragma once

#include <cstdio>

#include "Drawable.h"
#include "pictor.h"

// Opens the screen on the first adapter; null, having said so, when no
// device came up.
inline Drawable* OpenBenchmarkScreen(pictor& engine) {
  Screen s;
  s.adapter = 0;
  s.rect = Rect(0, 0, 640, 480);
  engine.CreateSubjectScreen(s, true);
  Drawable* screen = pictor::SubjectScreen();
  if (!screen || !screen->device()) {
    std::printf("no device\n");
    return nullptr;
  }
  return screen;
}
