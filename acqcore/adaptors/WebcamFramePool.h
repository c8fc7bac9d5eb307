#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "AcqcoreApi.h"

// The buffers of frames that have been read, kept to hold the frames that
// come next: a frame of a megapixel camera is megabytes, and a buffer the
// process has used before costs only the copy, where a new one costs the
// system's first touch of every page on top of it.
class ACQCORE_API WebcamFramePool
{
public:
    struct Buffer
    {
        std::unique_ptr<uint8_t[]> bytes;
        uint64_t capacity = 0;
    };

    WebcamFramePool() = default;
    WebcamFramePool(const WebcamFramePool&) = delete;
    WebcamFramePool& operator=(const WebcamFramePool&) = delete;

    // A buffer of at least the bytes asked: a spare one that fits, else a
    // new one; no bytes when the memory cannot be had.
    Buffer take(uint64_t bytes);
    // A buffer nobody reads any more; one of unknown capacity is freed.
    void give(Buffer buffer);
    // Frees spares, the oldest first, until no more than keep of them are
    // left and their capacities add up to no more than keepBytes.
    void trim(size_t keep, uint64_t keepBytes);

    size_t spares() const { return spares_.size(); }
    // The capacities of the spares added up.
    uint64_t bytes() const { return bytes_; }

private:
    std::vector<Buffer> spares_;
    uint64_t bytes_ = 0;
};
