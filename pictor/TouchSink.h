#pragma once
#include <cstddef>
#include <cstdint>

// Where the screens' window procedure writes touches. The gateway owns the
// touch buffer and plugs it in with TouchInput::sink; the mouse adaptor's
// touch task reads the positions from its clock thread without a lock, so
// an implementation must store each (x, y) pair as one 64-bit store
// (pack(x, y): x in the low 32 bits, y in the high 32 bits, i.e. the
// little-endian int32 pair (x, y)); the contact ids are only ever touched by
// the writer.
class TouchSink {
public:
  static constexpr size_t kSlots = 10;
  static constexpr int32_t kFree = 0x7FFFFFFF;  // both coordinates of a free slot

  static constexpr uint64_t pack(int32_t x, int32_t y) {
    return uint64_t(uint32_t(x)) | uint64_t(uint32_t(y)) << 32;
  }

  virtual ~TouchSink() = default;
  // Slots in use, 1 to kSlots; only those are searched and written.
  virtual size_t slotcount() const = 0;
  // The contact id held by a slot, 0 when free.
  virtual int32_t contact(size_t slot) const = 0;
  // Gives a slot its contact id and position; write(slot, 0, kFree, kFree)
  // frees it.
  virtual void write(size_t slot, int32_t contact, int32_t x, int32_t y) = 0;
};
