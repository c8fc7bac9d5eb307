#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One block of samples converted to the device's format, handed to the
// audio engine piece by piece.
struct RenderBuffer {
  explicit RenderBuffer(size_t bytes) : data(new uint8_t[bytes]()), size(bytes) {}
  std::unique_ptr<uint8_t[]> data;
  size_t size;           // bytes of converted samples
  size_t consumed = 0;   // bytes already handed to the engine
};

// The converted blocks waiting for the engine, oldest first.
class RenderBuffers : public std::vector<std::shared_ptr<RenderBuffer>> {
public:
  virtual ~RenderBuffers() = default;
  // Counts n more bytes of the oldest block as handed over; true when that
  // used it up, and it was removed.
  bool consume(size_t n) {
    RenderBuffer& front = *this->front();
    front.consumed += n;
    if (front.consumed < front.size) return false;
    erase(begin());
    return true;
  }
  // Bytes not handed over yet.
  size_t queued() const {
    size_t bytes = 0;
    for (const auto& b : *this) bytes += b->size - b->consumed;
    return bytes;
  }
};
