/*
 * Keeps each slot's contact in a plain array and its position in one atomic word, stored with
 * release and loaded with acquire, so a reader's x and y come from the same write; reset clamps
 * the slot count and then frees every slot.
 */
#include "TouchSlots.h"

namespace stimgate {

TouchSlots::TouchSlots() { free_all(); }

void TouchSlots::free_all() {
  for (size_t k = 0; k < kSlots; ++k) write(k, 0, kFree, kFree);
}

void TouchSlots::write(size_t slot, int32_t contact, int32_t x, int32_t y) {
  if (slot >= kSlots) return;
  contacts_[slot] = contact;
  positions_[slot].store(pack(x, y), std::memory_order_release);
}

void TouchSlots::reset(uint64_t slots_in_use) {
  // For example, reset(0) keeps 1 slot in use and reset(25) keeps 10.
  slots_in_use_ = slots_in_use == 0 ? 1 : slots_in_use > kSlots ? kSlots : size_t(slots_in_use);
  free_all();
}

int32_t TouchSlots::x(size_t slot) const {
  return int32_t(uint32_t(positions_[slot].load(std::memory_order_acquire)));
}

int32_t TouchSlots::y(size_t slot) const {
  return int32_t(uint32_t(positions_[slot].load(std::memory_order_acquire) >> 32));
}

double* TouchSlots::entries() { return reinterpret_cast<double*>(positions_); }

}  // namespace stimgate
