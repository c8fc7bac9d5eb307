// The touch buffer the gateway owns and lends to the mouse adaptor's touch
// task: 10 slots of (x, y) screen positions, a free slot holding 0x7FFFFFFF
// in both. The subject and control windows' procedure decides which slot a
// contact takes and writes it here on MATLAB's thread; the software clock
// copies it, one 8-byte slot per channel, without a lock. Each slot is
// therefore one 64-bit atomic word (x in the low half, y in the high half:
// the memory layout of an (x, y) pair of int32), so the clock never sees a
// new x with an old y.
#pragma once

#include "TouchSink.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace stimgate {

class TouchSlots : public TouchSink {
 public:
  TouchSlots();
  TouchSlots(const TouchSlots&) = delete;
  TouchSlots& operator=(const TouchSlots&) = delete;

  size_t slotcount() const override { return slots_in_use_; }
  int32_t contact(size_t slot) const override { return contacts_[slot]; }
  void write(size_t slot, int32_t contact, int32_t x, int32_t y) override;

  // Sets the slots in use (0 counts as 1, above 10 as 10) and frees all 10
  // slots and contacts.
  void reset(uint64_t slots_in_use);

  int32_t x(size_t slot) const;
  int32_t y(size_t slot) const;

  // The positions as the 10 eight-byte entries a task reads bit for bit.
  double* entries();

 private:
  void free_all();

  size_t slots_in_use_ = kSlots;
  std::atomic<uint64_t> positions_[kSlots];
  int32_t contacts_[kSlots] = {};  // 0 = free; used by the writer only
};

static_assert(sizeof(std::atomic<uint64_t>) == 8 && std::atomic<uint64_t>::is_always_lock_free,
              "a touch slot must be one lock-free 8-byte word");

}  // namespace stimgate
