#include "WebcamFrameLayout.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The bytes of a delivered row that the conversion reads: two per pixel for
// the copied formats, three or four for RGB24 and RGB32.
uint64_t RowBytesRead(int subtype, uint64_t width)
{
    switch (subtype) {
    case WebcamFrameLayout::RGB24:
        return 3 * width;
    case WebcamFrameLayout::RGB32:
        return 4 * width;
    default:
        return 2 * width;
    }
}

inline void PutPixel(uint8_t* out, uint16_t pixel)
{
    std::memcpy(out, &pixel, sizeof pixel);
}

// Blue, green, red (and, for RGB32, an unused fourth byte) to RGB565.
template <size_t BytesPerPixel>
void PackRow(const uint8_t* in, uint8_t* out, size_t width)
{
    for (size_t x = 0; x < width; ++x, in += BytesPerPixel, out += 2) {
        const unsigned blue = in[0], green = in[1], red = in[2];
        PutPixel(out, static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3)));
    }
}

} // namespace

bool WebcamFrameLayout::converted() const
{
    return subtype >= YUY2 && subtype <= RGB555;
}

uint64_t WebcamFrameLayout::sourceRowPitch() const
{
    const uint64_t bytesPerPixel = (uint64_t(bitCount) + 7) / 8;
    return (bytesPerPixel * uint64_t(std::max(width, 0)) + 3) / 4 * 4;
}

uint64_t WebcamFrameLayout::requiredBytes() const
{
    if (!converted() || width <= 0 || height <= 0)
        return 0;
    // The last row is read for as many bytes as the pixels need, which a
    // bit count that does not match the subtype could put past the pitch.
    const uint64_t pitch = sourceRowPitch();
    const uint64_t rows = uint64_t(height);
    return std::max(rows * pitch, (rows - 1) * pitch + RowBytesRead(subtype, uint64_t(width)));
}

uint64_t WebcamFrameLayout::keptBytes(size_t delivered) const
{
    if (!converted())
        return delivered;
    if (width <= 0 || height <= 0)
        return 0;
    return uint64_t(width) * uint64_t(height) * 2;
}

bool WebcamFrameLayout::keepable(size_t length) const
{
    const uint64_t bytes = keptBytes(length);
    if (bytes > std::numeric_limits<size_t>::max())
        return false;
    return !converted() || (bytes > 0 && length >= requiredBytes());
}

void WebcamFrameLayout::keepInto(const uint8_t* buffer, size_t length, uint8_t* pixels) const
{
    if (converted())
        convert(buffer, pixels);
    else if (length)
        std::memcpy(pixels, buffer, length);
}

void WebcamFrameLayout::convert(const uint8_t* buffer, uint8_t* pixels) const
{
    const size_t w = size_t(width), h = size_t(height);
    const size_t pitch = size_t(sourceRowPitch());
    const size_t outRow = 2 * w;
    for (size_t y = 0; y < h; ++y) {
        const uint8_t* in = buffer + (flip ? h - 1 - y : y) * pitch;
        uint8_t* out = pixels + y * outRow;
        switch (subtype) {
        case RGB24:
            PackRow<3>(in, out, w);
            break;
        case RGB32:
            PackRow<4>(in, out, w);
            break;
        default:
            std::memcpy(out, in, outRow);
            break;
        }
    }
}
