/*
 * Makes a test engine inside a per-test COM apartment, opens screens on adapter 0, and reads their
 * back buffers back as planar RGB.
 */
#include "ScreenFixture.h"

void ScreenFixture::SetUp() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  engine = std::make_unique<TestEngine>();
}

void ScreenFixture::TearDown() {
  // The engine is destroyed before CoUninitialize, just as it was made after CoInitializeEx.
  engine.reset();
  CoUninitialize();
}

Drawable* ScreenFixture::OpenSubject(const Rect& rect, Color c) {
  Screen s;
  s.adapter = 0;
  s.rect = rect;
  s.color = c;
  engine->CreateSubjectScreen(s, true);
  return pictor::SubjectScreen();
}

Drawable* ScreenFixture::OpenControl(const Rect& rect, Color c) {
  Screen s;
  s.adapter = 0;
  s.rect = rect;
  s.color = c;
  engine->CreateControlScreen(s);
  return pictor::ControlScreen();
}

ScreenFixture::Picture ScreenFixture::Capture(Drawable* screen) {
  Picture p;
  p.width = screen->presentparameters.BackBufferWidth;
  p.height = screen->presentparameters.BackBufferHeight;
  p.planes.assign(size_t(p.width) * p.height * 3, 0);
  screen->capture(p.planes.data(), Size(p.width, p.height));
  return p;
}

Color ScreenFixture::Picture::at(int x, int y) const {
  // Each plane is column-major: with width 4 and height 3, pixel (1,2) sits at index 5, its green
  // at 17 and its blue at 29.
  size_t plane = size_t(width) * height, i = size_t(x) * height + y;
  return Color(255, planes[i], planes[plane + i], planes[2 * plane + i]);
}
