// The touch buffer the gateway owns and lends to the mouse adaptor's touch
// task: 10 slots of (x, y) screen positions, a free slot holding 0x7FFFFFFF
// in both. The subject and control windows write it from MATLAB's thread;
// the software clock copies it, one 8-byte slot per channel, without a lock.
// Each slot is therefore one 64-bit atomic word (x in the low half, y in the
// high half, the memory layout of an (x, y) pair of int32), so the clock can
// never see a new x with an old y.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace stimgate {

class TouchSlots {
 public:
  static constexpr size_t kSlots = 10;
  static constexpr int32_t kFree = 0x7FFFFFFF;

  TouchSlots();
  TouchSlots(const TouchSlots&) = delete;
  TouchSlots& operator=(const TouchSlots&) = delete;

  // A new contact takes the first free slot among the slots in use; a known
  // contact moves its slot. Returns false when no slot is free.
  bool touch(int32_t contact, int32_t x, int32_t y);
  // A lifted contact frees its slot.
  void lift(int32_t contact);
  // Sets the slots in use (0 counts as 1, above 10 as 10) and frees all 10
  // slots and contacts.
  void reset(uint64_t slots_in_use);

  uint64_t slots_in_use() const { return slots_in_use_; }
  int32_t x(size_t slot) const;
  int32_t y(size_t slot) const;

  // The positions as the 10 eight-byte entries a task reads bit for bit.
  double* entries();

 private:
  static uint64_t pack(int32_t x, int32_t y);
  void free_all();

  uint64_t slots_in_use_ = kSlots;
  std::atomic<uint64_t> positions_[kSlots];
  int32_t contacts_[kSlots] = {};  // 0 = free; used by the writer only
};

static_assert(sizeof(std::atomic<uint64_t>) == 8 && std::atomic<uint64_t>::is_always_lock_free,
              "a touch slot must be one lock-free 8-byte word");

}  // namespace stimgate
