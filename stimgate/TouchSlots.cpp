#include "TouchSlots.h"

namespace stimgate {

TouchSlots::TouchSlots() { free_all(); }

uint64_t TouchSlots::pack(int32_t x, int32_t y) {
  return uint64_t(uint32_t(x)) | (uint64_t(uint32_t(y)) << 32);
}

void TouchSlots::free_all() {
  for (size_t k = 0; k < kSlots; ++k) {
    positions_[k].store(pack(kFree, kFree), std::memory_order_release);
    contacts_[k] = 0;
  }
}

bool TouchSlots::touch(int32_t contact, int32_t x, int32_t y) {
  size_t target = kSlots;
  for (size_t k = 0; k < slots_in_use_; ++k) {
    if (contacts_[k] == contact) {
      target = k;
      break;
    }
    if (contacts_[k] == 0 && target == kSlots) target = k;
  }
  if (target == kSlots) return false;
  contacts_[target] = contact;
  positions_[target].store(pack(x, y), std::memory_order_release);
  return true;
}

void TouchSlots::lift(int32_t contact) {
  for (size_t k = 0; k < slots_in_use_; ++k) {
    if (contacts_[k] == contact) {
      contacts_[k] = 0;
      positions_[k].store(pack(kFree, kFree), std::memory_order_release);
    }
  }
}

void TouchSlots::reset(uint64_t slots_in_use) {
  slots_in_use_ = slots_in_use == 0 ? 1 : slots_in_use > kSlots ? kSlots : slots_in_use;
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
