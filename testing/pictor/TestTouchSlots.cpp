/*
 * Holds a contact id and one packed 64-bit position per slot; x reads the word's low 32 bits and y
 * its high 32 bits. reset clears every slot, not just the first count, to id 0 at (kFree, kFree),
 * which is what isfree tests.
 */
#include "TestTouchSlots.h"

TestTouchSlots::TestTouchSlots() { reset(kSlots); }

void TestTouchSlots::write(size_t slot, int32_t contact, int32_t x, int32_t y) {
  ids_[slot] = contact;
  positions_[slot].store(pack(x, y), std::memory_order_release);
}

void TestTouchSlots::reset(size_t count) {
  count_ = count;
  for (size_t i = 0; i < kSlots; ++i) {
    ids_[i] = 0;
    positions_[i].store(pack(kFree, kFree));
  }
}

int32_t TestTouchSlots::x(size_t slot) const {
  return static_cast<int32_t>(static_cast<uint32_t>(positions_[slot].load()));
}

int32_t TestTouchSlots::y(size_t slot) const {
  return static_cast<int32_t>(static_cast<uint32_t>(positions_[slot].load() >> 32));
}

bool TestTouchSlots::isfree(size_t slot) const { return ids_[slot] == 0 && x(slot) == kFree && y(slot) == kFree; }
