/*
 * Tests WebcamFrameLayout, which from a width, height, bit count, subtype and flip flag decides
 * whether a delivered buffer is long enough (requiredBytes, keepable), how many bytes are kept
 * (keptBytes), and copies rows into that space (keepInto). Hand-made buffers give each row padding
 * up to a multiple of four bytes, so row starts follow that stride while only a row's own pixels
 * are copied. RGB24 and RGB32 become RGB565 words, 16-bit subtypes are copied as they are, and
 * MJPEG or unsupported frames are kept whole. A flip reverses the row order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "WebcamFrameLayout.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint16_t>;

// Little-endian 16-bit words as delivered bytes.
Bytes Words(std::initializer_list<uint16_t> words)
{
    // Low byte first, as the frames arrive in memory.
    Bytes b;
    for (uint16_t w : words) {
        b.push_back(uint8_t(w & 0xFF));
        b.push_back(uint8_t(w >> 8));
    }
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

const Bytes kPad2 = {0xEE, 0xEE};

// Sets kept and returns no pixels when the buffer is too short; otherwise sizes the output to
// keptBytes / 2 words, so keepInto fills exactly that space.
Pixels Kept(const WebcamFrameLayout& layout, const Bytes& delivered, bool& kept)
{
    kept = layout.keepable(delivered.size());
    if (!kept)
        return {};
    Pixels pixels(size_t(layout.keptBytes(delivered.size()) / 2));
    layout.keepInto(delivered.data(), delivered.size(), reinterpret_cast<uint8_t*>(pixels.data()));
    return pixels;
}

TEST(WebcamFrameLayout, ConvertsAndCopiesRowsOverTheirPadding)
{
    using L = WebcamFrameLayout;
    struct Case
    {
        const char* what;
        WebcamFrameLayout layout;
        Bytes delivered;
        Pixels expected;
    };
    const Case cases[] = {
        {"RGB24 2 x 1, blue then red (bytes blue, green, red), a row padded to 8",
         {2, 1, 24, L::RGB24, false},
         {0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xEE, 0xEE},
         {0x001F, 0xF800}},
        {"RGB24 grey and green: only the high bits stay",
         {2, 1, 24, L::RGB24, false},
         {0x87, 0x87, 0x87, 0x00, 0xFF, 0x00, 0xEE, 0xEE},
         {(0x10 << 11) | (0x21 << 5) | 0x10, 0x07E0}},
        {"RGB32 2 x 2, the fourth byte ignored",
         {2, 2, 32, L::RGB32, false},
         {0xFF, 0x00, 0x00, 0x12, 0x00, 0xFF, 0x00, 0x34, 0x00, 0x00, 0xFF, 0x56, 0xFF, 0xFF, 0xFF, 0x78},
         {0x001F, 0x07E0, 0xF800, 0xFFFF}},
        {"YUY2 at an odd width: 6 bytes of each 8-byte row",
         {3, 2, 16, L::YUY2, false},
         Join({Words({0x0102, 0x0304, 0x0506}), kPad2, Words({0x0708, 0x090A, 0x0B0C}), kPad2}),
         {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C}},
        {"RGB565 at an odd width",
         {3, 2, 16, L::RGB565, false},
         Join({Words({0xA001, 0xA002, 0xA003}), kPad2, Words({0xB001, 0xB002, 0xB003}), kPad2}),
         {0xA001, 0xA002, 0xA003, 0xB001, 0xB002, 0xB003}},
        {"RGB555 one pixel wide",
         {1, 3, 16, L::RGB555, false},
         Join({Words({0x7C00}), kPad2, Words({0x03E0}), kPad2, Words({0x001F}), kPad2}),
         {0x7C00, 0x03E0, 0x001F}},
        {"vertical flip: the last delivered row comes first",
         {3, 2, 16, L::RGB565, true},
         Join({Words({0xA001, 0xA002, 0xA003}), kPad2, Words({0xB001, 0xB002, 0xB003}), kPad2}),
         {0xB001, 0xB002, 0xB003, 0xA001, 0xA002, 0xA003}},
        {"vertical flip on RGB24",
         {1, 2, 24, L::RGB24, true},
         {0xFF, 0x00, 0x00, 0xEE, 0x00, 0x00, 0xFF, 0xEE},
         {0xF800, 0x001F}},
        {"a longer buffer than the rows: the rest is not kept",
         {1, 1, 16, L::RGB565, false},
         {0x34, 0x12, 0xEE, 0xEE, 0x99, 0x99},
         {0x1234}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool kept = false;
        EXPECT_EQ(Kept(c.layout, c.delivered, kept), c.expected);
        EXPECT_TRUE(kept);
        // Kept bytes are two per output pixel, whatever the delivered length or padding.
        EXPECT_EQ(c.layout.keptBytes(c.delivered.size()), c.expected.size() * 2);
    }
}

TEST(WebcamFrameLayout, RawFramesAreKeptAsDelivered)
{
    // Raw subtypes skip the size check against 640 x 480: seven bytes are keepable and come back
    // unflipped.
    for (int subtype : {int(WebcamFrameLayout::MJPEG), int(WebcamFrameLayout::Unsupported)}) {
        WebcamFrameLayout layout{640, 480, 24, subtype, true};
        const Bytes jpeg = {0xFF, 0xD8, 0x01, 0x02, 0x03, 0xFF, 0xD9};
        ASSERT_TRUE(layout.keepable(jpeg.size()));
        EXPECT_EQ(layout.keptBytes(jpeg.size()), jpeg.size());
        Bytes kept(jpeg.size());
        layout.keepInto(jpeg.data(), jpeg.size(), kept.data());
        EXPECT_EQ(kept, jpeg) << subtype; // not flipped, not converted
    }
}

TEST(WebcamFrameLayout, DropsABufferShorterThanItsRows)
{
    using L = WebcamFrameLayout;
    struct Case
    {
        const char* what;
        WebcamFrameLayout layout;
        size_t enough; // the shortest buffer that is kept
    };
    const Case cases[] = {
        {"RGB24 2 x 2: two rows of 8", {2, 2, 24, L::RGB24, false}, 16},
        {"RGB24 flipped reads the first delivered row last", {2, 2, 24, L::RGB24, true}, 16},
        {"YUY2 3 x 3: three rows of 8", {3, 3, 16, L::YUY2, false}, 24},
        {"RGB32 3 x 1", {3, 1, 32, L::RGB32, false}, 12},
        // A bit count that does not match the subtype: rows of 4 bytes, yet
        // each RGB24 row reads 6.
        {"RGB24 claiming 16 bits per pixel", {2, 2, 16, L::RGB24, false}, 4 + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Guard bytes past the buffer would show an over-read only to a
        // memory checker; the length alone must decide.
        Bytes delivered(c.enough, 0x55);
        EXPECT_EQ(c.layout.requiredBytes(), c.enough);
        ASSERT_TRUE(c.layout.keepable(c.enough));
        Bytes kept(size_t(c.layout.keptBytes(c.enough)));
        // A buffer of exactly the minimum length must be readable in full, including the flipped
        // case, which reads the first delivered row last.
        c.layout.keepInto(delivered.data(), c.enough, kept.data());
        // One byte short is refused, as is an empty buffer.
        EXPECT_FALSE(c.layout.keepable(c.enough - 1));
        EXPECT_FALSE(c.layout.keepable(0));
    }
}

} // namespace
