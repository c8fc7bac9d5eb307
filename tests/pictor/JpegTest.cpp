// JPEG images in memory decoded through WIC, one at a time and in batches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "MediaBuilder.h"
#include "ScreenFixture.h"
#include "pictor.h"
#include "pictor_error.h"

namespace {

using MB = MediaBuilder;

class JpegTest : public ::testing::Test {
protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override { CoUninitialize(); }

  // The BGR pixel at (x, y) of image i of a batch.
  static uint32_t At(const std::vector<uint8_t>& out, Size s, size_t i, uint32_t x, uint32_t y) {
    const uint8_t* p = out.data() + i * s.width * s.height * 3 + (size_t(y) * s.width + x) * 3;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  static bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
  }
};

}  // namespace

TEST_F(JpegTest, WicMadeImagesDecodeWithinThreeLevels) {
  // Red over blue in whole 16 x 16 blocks, which the encoder's half-size
  // colour planes keep apart.
  const Size size(48, 32);
  const MB::Image image = MB::RedOverBlue(size.width, size.height);
  const std::vector<uint8_t> jpeg = MB::Jpeg(image);
  ASSERT_FALSE(jpeg.empty());
  std::vector<uint8_t> out(size.width * size.height * 3, 0);
  pictor::DecodeJPEG(jpeg.data(), jpeg.size(), size, out.data());
  for (uint32_t y : {0u, 15u, 16u, 31u})
    for (uint32_t x : {0u, 47u})
      EXPECT_TRUE(Near(At(out, size, 0, x, y), image.at(x, y) & 0xFFFFFF, 3))
          << x << "," << y << ": " << std::hex << At(out, size, 0, x, y);
}

TEST_F(JpegTest, ABatchGoesOnPastAFailedImageAndKeepsItsMessage) {
  const Size size(16, 16);
  const std::vector<uint8_t> first = MB::Jpeg(MB::Solid(16, 16, 0xC01020)), third = MB::Jpeg(MB::Solid(16, 16, 0x2040E0));
  const std::vector<uint8_t> png = MB::Png(MB::Solid(16, 16, 0xFFFFFF));
  std::vector<uint8_t> truncated = first;
  truncated.resize(truncated.size() / 2);
  for (const std::vector<uint8_t>* second : std::vector<const std::vector<uint8_t>*>{&png, &truncated}) {
    const std::vector<pictor::JPEGBytes> images = {
        {first.data(), first.size()}, {second->data(), second->size()}, {third.data(), third.size()}};
    std::vector<uint8_t> out(pictor::JPEGBatchBytes(size, images.size()), 0);
    ASSERT_EQ(out.size(), 16u * 16 * 3 * 3);
    const std::string message = pictor::DecodeJPEGBatch(size, images, out.data());
    EXPECT_EQ(message.rfind("pictor::DecodeJPEG, Initialize() (code: 0x", 0), 0u) << message;
    EXPECT_TRUE(Near(At(out, size, 0, 5, 5), 0xC01020, 3));
    EXPECT_TRUE(Near(At(out, size, 2, 5, 5), 0x2040E0, 3));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 768, out.begin() + 1536), std::vector<uint8_t>(768, 0))
        << "the failed image stays zero";
  }
}

TEST_F(JpegTest, EmptyOversizedAndUncountableBatches) {
  // No images: no bytes and no message.
  EXPECT_EQ(pictor::JPEGBatchBytes(Size(640, 480), 0), 0u);
  EXPECT_EQ(pictor::DecodeJPEGBatch(Size(640, 480), {}, nullptr), "");
  // An image larger than the asked size is refused, never written past the
  // buffer.
  const std::vector<uint8_t> big = MB::Jpeg(MB::Solid(32, 32, 0x808080));
  std::vector<uint8_t> out(16 * 16 * 3 + 64, 0xAB);
  try {
    pictor::DecodeJPEG(big.data(), big.size(), Size(16, 16), out.data());
    ADD_FAILURE() << "decoded into too small a buffer";
  } catch (const pictor_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("pictor::DecodeJPEG, pConverter->CopyPixels() (code: 0x", 0), 0u) << e.what();
  }
  EXPECT_EQ(std::vector<uint8_t>(out.end() - 64, out.end()), std::vector<uint8_t>(64, 0xAB));
  // Sizes whose product does not fit 64 bits are refused before anything is
  // made.
  EXPECT_THROW(pictor::JPEGBatchBytes(Size(0xFFFFFFFF, 0xFFFFFFFF), 2), pictor_error);
  EXPECT_THROW(pictor::JPEGBatchBytes(Size(65536, 65536), uint64_t(1) << 31), pictor_error);
  if (sizeof(size_t) == 4) {
    EXPECT_THROW(pictor::JPEGBatchBytes(Size(4096, 4096), 256), pictor_error);
  }
}
