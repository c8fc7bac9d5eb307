#pragma once

#include <cstddef>
#include <cstdint>

#include "AcqcoreApi.h"

// How a webcam frame of one video format is kept: the uncompressed formats
// become width x height 16-bit pixels (RGB24 and RGB32 converted to RGB565,
// YUY2, RGB565 and RGB555 copied row by row), everything else (MJPEG) is
// kept as delivered. Delivered rows are padded to 4 bytes; with the vertical
// flip on the last delivered row becomes the first kept row.
struct ACQCORE_API WebcamFrameLayout
{
    // The subtype code of a format, also the task's "Format" choice.
    enum Subtype : int {
        MJPEG = 0,
        YUY2 = 1,
        RGB565 = 2,
        RGB24 = 3,
        RGB32 = 4,
        RGB555 = 5,
        Unsupported = 6,
    };

    int width = 0;
    int height = 0;
    uint16_t bitCount = 0;
    int subtype = MJPEG;
    bool flip = false;

    // Whether frames of this layout become 16-bit pixels.
    bool converted() const;
    // The bytes one delivered row takes, padding included.
    uint64_t sourceRowPitch() const;
    // The least a delivered buffer must hold to be converted without
    // reading past its end.
    uint64_t requiredBytes() const;
    // The bytes a kept frame takes: width x height x 2 when converted, the
    // delivered length otherwise.
    uint64_t keptBytes(size_t delivered) const;
    // Whether a delivered buffer of this length can be kept: not when it is
    // shorter than the layout's rows (a camera that delivered less than its
    // format promised) or the frame is too large for this process.
    bool keepable(size_t length) const;
    // The frame as it is kept, into pixels of keptBytes(length), for a
    // keepable length.
    void keepInto(const uint8_t* buffer, size_t length, uint8_t* pixels) const;
    // The conversion alone, of a buffer of at least requiredBytes() into
    // keptBytes() of pixels, for a converted layout.
    void convert(const uint8_t* buffer, uint8_t* pixels) const;
};
