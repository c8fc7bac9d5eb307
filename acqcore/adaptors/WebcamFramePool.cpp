/*
 * Recycles frame buffers. take hands out the newest spare that is big enough, or else allocates a
 * new one; give returns a buffer to the spares; trim frees the oldest spares. bytes_ always equals
 * the spares' capacities added up, so every path that adds or removes a spare adjusts it.
 */
#include "WebcamFramePool.h"

#include <limits>
#include <new>

WebcamFramePool::Buffer WebcamFramePool::take(uint64_t bytes)
{
    // The newest spare first: its pages are the likeliest to be at hand.
    for (size_t i = spares_.size(); i-- > 0;) {
        if (spares_[i].capacity < bytes)
            continue;
        Buffer spare = std::move(spares_[i]);
        spares_.erase(spares_.begin() + std::ptrdiff_t(i));
        bytes_ -= spare.capacity;
        return spare;
    }
    Buffer fresh;
    // A request larger than size_t can express returns an empty buffer of capacity 0, just as a
    // failed allocation does.
    if (bytes > std::numeric_limits<size_t>::max())
        return fresh;
    // A request for 0 bytes still allocates one byte, so the buffer is non-null. Its capacity
    // stays 0, so give frees it instead of keeping it.
    fresh.bytes.reset(new (std::nothrow) uint8_t[bytes ? size_t(bytes) : 1]);
    if (fresh.bytes)
        fresh.capacity = bytes;
    return fresh;
}

void WebcamFramePool::give(Buffer buffer)
{
    if (!buffer.bytes || buffer.capacity == 0)
        return;
    bytes_ += buffer.capacity;
    spares_.push_back(std::move(buffer));
}

void WebcamFramePool::trim(size_t keep, uint64_t keepBytes)
{
    size_t freed = 0;
    // give appends spares, so index 0 is the oldest. For example, five 1 MB spares with keep 2 and
    // keepBytes 3 MB free the first three: at two left, both limits hold.
    while (freed < spares_.size() && (spares_.size() - freed > keep || bytes_ > keepBytes))
        bytes_ -= spares_[freed++].capacity;
    spares_.erase(spares_.begin(), spares_.begin() + std::ptrdiff_t(freed));
}
