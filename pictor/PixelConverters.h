#pragma once
// The conversions of decoded movie frames into 32-bit BGRA pixels (alpha
// 255), one for each layout the source reader hands over. Each converts
// only when the bytes the layout needs for the frame size are all in the
// buffer, and returns false otherwise, leaving the output untouched; a
// conversion writes every pixel of the frame.
#include <cstddef>
#include <cstdint>

#include "Rect.h"

namespace pixelconvert {

// One pixel from Y, U, V by the BT.601 integer conversion.
uint32_t YuvToBgra(int y, int u, int v);

// Bottom-up rows of B, G, R, each row padded to a multiple of 4 bytes.
bool Rgb24(const uint8_t* source, size_t bytes, Size size, uint32_t* out);
// Planar 4:2:0 (Y, then U, then V), whole 2 x 2 blocks: width and height
// even and non-zero. A buffer longer than the tight layout holds planes
// whose stride and height are rounded up to multiples of 16.
bool I420(const uint8_t* source, size_t bytes, Size size, uint32_t* out);
// As I420, with U and V interleaved in one plane after Y.
bool NV12(const uint8_t* source, size_t bytes, Size size, uint32_t* out);
// Packed rows of pairs Y0 U Y1 V; the last pixel of a row of odd width,
// which no pair covers, is 0.
bool YUY2(const uint8_t* source, size_t bytes, Size size, uint32_t* out);

}  // namespace pixelconvert
