#include "PixelConverters.h"

#include <algorithm>

#include "ImageBytes.h"

namespace pixelconvert {

namespace {

uint32_t Channel(int v) { return v <= 0 ? 0u : uint32_t(std::min(v >> 8, 255)); }

uint64_t RoundUp16(uint64_t v) { return (v + 15) & ~uint64_t(15); }

// Whether the output of a frame of this size fits in memory at all: then
// each of the byte counts below is small enough to work out in 64 bits,
// where none of them wraps as it could in a 32-bit size_t.
bool Addressable(Size size) { return ImageBytes(size, 4).has_value(); }

// The planes of a 4:2:0 frame: the Y plane's stride and height, tight or
// rounded up to 16 when the buffer is longer than tight.
struct Planes420 {
  size_t stride = 0, height = 0;
};

bool Layout420(size_t bytes, Size size, Planes420& p) {
  if (size.width == 0 || size.height == 0 || size.width % 2 || size.height % 2 || !Addressable(size)) return false;
  const uint64_t tight = uint64_t(size.width) * size.height * 3 / 2;
  uint64_t stride = size.width, height = size.height;
  if (bytes > tight) {
    stride = RoundUp16(size.width);
    height = RoundUp16(size.height);
  }
  if (stride * height * 3 / 2 > bytes) return false;
  p.stride = size_t(stride);
  p.height = size_t(height);
  return true;
}

// Converts whole 2 x 2 blocks, each sharing the U and V values that
// chroma(column / 2, row / 2) gives.
template <typename Chroma>
void Blocks420(const uint8_t* luma, size_t stride, Size size, uint32_t* out, Chroma chroma) {
  for (uint32_t y = 0; y < size.height; ++y) {
    const uint8_t* row = luma + y * stride;
    uint32_t* to = out + size_t(y) * size.width;
    for (uint32_t x = 0; x < size.width; ++x) {
      int u, v;
      chroma(x / 2, y / 2, u, v);
      to[x] = YuvToBgra(row[x], u, v);
    }
  }
}

}  // namespace

uint32_t YuvToBgra(int y, int u, int v) {
  const int c = y - 16, d = u - 128, e = v - 128;
  const uint32_t r = Channel(298 * c + 409 * e + 128);
  const uint32_t g = Channel(298 * c - 100 * d - 208 * e + 128);
  const uint32_t b = Channel(298 * c + 516 * d + 128);
  return 0xFF000000u | r << 16 | g << 8 | b;
}

bool Rgb24(const uint8_t* source, size_t bytes, Size size, uint32_t* out) {
  const uint64_t stride = (uint64_t(size.width) * 24 + 31) / 32 * 4;
  if (!source || !Addressable(size) || stride * size.height > bytes) return false;
  for (uint32_t y = 0; y < size.height; ++y) {
    const uint8_t* from = source + (size.height - 1 - y) * stride;
    uint32_t* to = out + size_t(y) * size.width;
    for (uint32_t x = 0; x < size.width; ++x, from += 3)
      to[x] = 0xFF000000u | uint32_t(from[2]) << 16 | uint32_t(from[1]) << 8 | from[0];
  }
  return true;
}

bool I420(const uint8_t* source, size_t bytes, Size size, uint32_t* out) {
  Planes420 p;
  if (!source || !Layout420(bytes, size, p)) return false;
  const size_t half = p.stride / 2;
  const uint8_t* us = source + p.stride * p.height;
  const uint8_t* vs = us + half * (p.height / 2);
  Blocks420(source, p.stride, size, out, [&](size_t bx, size_t by, int& u, int& v) {
    u = us[by * half + bx];
    v = vs[by * half + bx];
  });
  return true;
}

bool NV12(const uint8_t* source, size_t bytes, Size size, uint32_t* out) {
  Planes420 p;
  if (!source || !Layout420(bytes, size, p)) return false;
  const uint8_t* uv = source + p.stride * p.height;
  Blocks420(source, p.stride, size, out, [&](size_t bx, size_t by, int& u, int& v) {
    u = uv[by * p.stride + 2 * bx];
    v = uv[by * p.stride + 2 * bx + 1];
  });
  return true;
}

bool YUY2(const uint8_t* source, size_t bytes, Size size, uint32_t* out) {
  const size_t pairs = size.width / 2;
  const uint64_t stride = uint64_t(pairs) * 4;
  if (!source || !Addressable(size) || stride * size.height > bytes) return false;
  for (uint32_t y = 0; y < size.height; ++y) {
    const uint8_t* from = source + y * stride;
    uint32_t* to = out + size_t(y) * size.width;
    for (size_t i = 0; i < pairs; ++i, from += 4) {
      to[2 * i] = YuvToBgra(from[0], from[1], from[3]);
      to[2 * i + 1] = YuvToBgra(from[2], from[1], from[3]);
    }
    // An odd width leaves a column no pair covers: transparent black.
    if (size.width % 2) to[size.width - 1] = 0;
  }
  return true;
}

}  // namespace pixelconvert
