#pragma once
#include <cstdint>

// A colour as Direct3D keeps it: bytes blue, green, red, alpha in memory, so
// the 32-bit value is 0xAARRGGBB. Scripts pass COLORREFs as well, so a
// 32-bit value below 0x1000000 is read as 0x00BBGGRR and made opaque; a
// fully transparent colour therefore needs the four components.
struct Color {
  uint8_t b = 0, g = 0, r = 0, a = 255;

  Color() = default;
  Color(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue) : b(blue), g(green), r(red), a(alpha) {}
  explicit Color(uint32_t v) {
    if (v < 0x1000000u) {
      r = v & 0xFF;
      g = (v >> 8) & 0xFF;
      b = (v >> 16) & 0xFF;
      a = 255;
    } else {
      b = v & 0xFF;
      g = (v >> 8) & 0xFF;
      r = (v >> 16) & 0xFF;
      a = v >> 24;
    }
  }

  uint32_t value() const { return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b; }
  uint32_t colorref() const { return uint32_t(b) << 16 | uint32_t(g) << 8 | r; }

  bool operator==(const Color& o) const { return value() == o.value(); }
  bool operator!=(const Color& o) const { return !(*this == o); }
};
static_assert(sizeof(Color) == 4, "Color is a D3DCOLOR in memory");
