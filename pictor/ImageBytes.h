#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "Rect.h"

// The bytes of width x height pixels of `bytesPerPixel` bytes each, worked
// out in 64 bits; empty when no single block of this process's memory could
// hold them. In size_t arithmetic the product wraps on a 32-bit build for
// sizes a script or a movie file can give (65536 x 16384 x 4 is 0), and a
// buffer sized by the wrapped value is smaller than the pixels written into
// it or read out of it.
inline std::optional<size_t> ImageBytes(Size size, uint32_t bytesPerPixel) {
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(uint64_t(size.width) * size.height, uint64_t(bytesPerPixel), &bytes) ||
      bytes > uint64_t(PTRDIFF_MAX))
    return std::nullopt;
  return size_t(bytes);
}
