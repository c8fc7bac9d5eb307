// The movie frame converters, on hand-made buffers of every layout.
#include <gtest/gtest.h>

#include <vector>

#include "PixelConverters.h"

namespace {

using Converter = bool (*)(const uint8_t*, size_t, Size, uint32_t*);

// A 4:2:0 frame of one Y, U and V, in a layout of the given stride and
// plane height; NV12 interleaves the chroma.
std::vector<uint8_t> Planar(Size s, size_t stride, size_t height, uint8_t y, uint8_t u, uint8_t v, bool nv12) {
  std::vector<uint8_t> out(stride * height * 3 / 2, 0);
  for (size_t r = 0; r < s.height; ++r)
    for (size_t c = 0; c < s.width; ++c) out[r * stride + c] = y;
  uint8_t* chroma = out.data() + stride * height;
  for (size_t r = 0; r < s.height / 2; ++r)
    for (size_t c = 0; c < s.width / 2; ++c) {
      if (nv12) {
        chroma[r * stride + 2 * c] = u;
        chroma[r * stride + 2 * c + 1] = v;
      } else {
        chroma[r * (stride / 2) + c] = u;
        chroma[stride / 2 * (height / 2) + r * (stride / 2) + c] = v;
      }
    }
  return out;
}

}  // namespace

TEST(PixelConverters, Bt601EndsAndMiddle) {
  struct Case {
    int y, u, v;
    uint32_t bgra;
  } cases[] = {
      {16, 128, 128, 0xFF000000},   // black
      {235, 128, 128, 0xFFFFFFFF},  // white
      {0, 128, 128, 0xFF000000},    // below black clamps to 0
      {255, 128, 128, 0xFFFFFFFF},  // above white clamps to 255
      {81, 90, 240, 0xFFFF0000},    // red
      {41, 240, 110, 0xFF0000FF},   // blue
      {126, 128, 128, 0xFF808080},  // gray: (298 * 110 + 128) >> 8 = 128
  };
  for (const Case& c : cases) {
    const uint32_t got = pixelconvert::YuvToBgra(c.y, c.u, c.v);
    for (int shift : {0, 8, 16, 24})
      EXPECT_NEAR(int((got >> shift) & 0xFF), int((c.bgra >> shift) & 0xFF), 2) << c.y << "," << c.u << "," << c.v;
  }
  EXPECT_EQ(pixelconvert::YuvToBgra(16, 128, 128), 0xFF000000u);
  EXPECT_EQ(pixelconvert::YuvToBgra(235, 128, 128), 0xFFFFFFFFu);
}

TEST(PixelConverters, Rgb24RowsAreBottomUpAndPadded) {
  // 3 x 2: the top row red, the bottom row blue; rows of 9 bytes padded to 12.
  std::vector<uint8_t> rgb(24, 0);
  for (int x = 0; x < 3; ++x) {
    rgb[x * 3] = 0xFF;          // first row in the buffer: the bottom one, blue
    rgb[12 + x * 3 + 2] = 0xFF;  // then the top one, red
  }
  std::vector<uint32_t> out(6, 0);
  ASSERT_TRUE(pixelconvert::Rgb24(rgb.data(), rgb.size(), Size(3, 2), out.data()));
  EXPECT_EQ(out, (std::vector<uint32_t>{0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF}));
}

TEST(PixelConverters, FourTwoZeroTightAndPaddedLayouts) {
  const Size s(72, 40);
  for (bool nv12 : {false, true}) {
    SCOPED_TRACE(nv12 ? "NV12" : "I420");
    Converter convert = nv12 ? pixelconvert::NV12 : pixelconvert::I420;
    // Tight (72 x 40: 4320 bytes) and padded to 16 (80 x 48).
    for (size_t stride : {size_t(72), size_t(80)}) {
      const size_t height = stride == 72 ? 40 : 48;
      std::vector<uint8_t> frame = Planar(s, stride, height, 235, 128, 128, nv12);
      if (stride == 72) {
        ASSERT_EQ(frame.size(), 4320u);
      }
      std::vector<uint32_t> out(72 * 40, 0);
      ASSERT_TRUE(convert(frame.data(), frame.size(), s, out.data())) << stride;
      EXPECT_EQ(out, std::vector<uint32_t>(72 * 40, 0xFFFFFFFF)) << stride;
    }
    // Two chroma blocks of their own: U and V serve their 2 x 2 block only.
    std::vector<uint8_t> frame = Planar(Size(4, 2), 4, 2, 81, 128, 128, nv12);
    uint8_t* chroma = frame.data() + 8;
    if (nv12) {
      chroma[2] = 90, chroma[3] = 240;
    } else {
      chroma[1] = 90, chroma[3] = 240;
    }
    std::vector<uint32_t> out(8, 0);
    ASSERT_TRUE(convert(frame.data(), frame.size(), Size(4, 2), out.data()));
    EXPECT_EQ(out[0], out[5]);
    EXPECT_EQ(out[2], out[7]);
    EXPECT_NE(out[0], out[2]);
    EXPECT_GT((out[2] >> 16) & 0xFF, 200u) << "the right block is red";
  }
}

TEST(PixelConverters, YuY2PairsShareTheirChroma) {
  const uint8_t row[] = {16, 128, 235, 128, 81, 90, 81, 240};
  std::vector<uint32_t> out(4, 0);
  ASSERT_TRUE(pixelconvert::YUY2(row, sizeof row, Size(4, 1), out.data()));
  EXPECT_EQ(out[0], 0xFF000000u);
  EXPECT_EQ(out[1], 0xFFFFFFFFu);
  EXPECT_EQ(out[2], out[3]);
  EXPECT_GT((out[2] >> 16) & 0xFF, 200u);
  // An odd width: the column no pair covers is written too, as transparent
  // black, whatever the buffer held before.
  std::vector<uint32_t> odd(3, 0x12345678);
  ASSERT_TRUE(pixelconvert::YUY2(row, 4, Size(3, 1), odd.data()));
  EXPECT_EQ(odd, (std::vector<uint32_t>{0xFF000000u, 0xFFFFFFFFu, 0u}));
}

TEST(PixelConverters, ConvertOnlyWhatTheBufferHolds) {
  struct Case {
    const char* name;
    Converter convert;
    Size size;
    size_t bytes;
    bool converts;
  } cases[] = {
      {"RGB24 whole", pixelconvert::Rgb24, Size(3, 2), 24, true},
      {"RGB24 one byte short", pixelconvert::Rgb24, Size(3, 2), 23, false},
      {"YUY2 whole", pixelconvert::YUY2, Size(4, 2), 16, true},
      {"YUY2 short", pixelconvert::YUY2, Size(4, 2), 15, false},
      {"I420 tight", pixelconvert::I420, Size(72, 40), 4320, true},
      {"I420 short", pixelconvert::I420, Size(72, 40), 4319, false},
      // Longer than tight means the 16-aligned layout, which must then fit.
      {"I420 longer than tight, shorter than aligned", pixelconvert::I420, Size(72, 40), 4321, false},
      {"I420 aligned", pixelconvert::I420, Size(72, 40), 80 * 48 * 3 / 2, true},
      {"NV12 aligned minus one", pixelconvert::NV12, Size(72, 40), 80 * 48 * 3 / 2 - 1, false},
      {"I420 odd width", pixelconvert::I420, Size(71, 40), 100000, false},
      {"NV12 odd height", pixelconvert::NV12, Size(72, 39), 100000, false},
      {"I420 zero size", pixelconvert::I420, Size(0, 0), 100, false},
      // Frames whose byte counts wrap to 0 in 32-bit arithmetic.
      {"RGB24 row of 2^30 pixels", pixelconvert::Rgb24, Size(1u << 30, 4), 64, false},
      {"YUY2 row of 2^30 pixels", pixelconvert::YUY2, Size(1u << 30, 2), 64, false},
      {"I420 of 65536 x 65536", pixelconvert::I420, Size(1u << 16, 1u << 16), 64, false},
      {"NV12 of 65536 x 65536", pixelconvert::NV12, Size(1u << 16, 1u << 16), 64, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(c.bytes, 16);
    // A frame that is not converted needs no room: only the guard pixels.
    std::vector<uint32_t> out(c.converts ? size_t(c.size.width) * c.size.height + 1 : 2, 0x12345678);
    EXPECT_EQ(c.convert(buffer.data(), buffer.size(), c.size, out.data()), c.converts) << c.name;
    if (!c.converts) {
      EXPECT_EQ(out[0], 0x12345678u) << c.name << ": the output is untouched";
    }
    EXPECT_EQ(out.back(), 0x12345678u) << c.name << ": nothing past the frame";
  }
}
