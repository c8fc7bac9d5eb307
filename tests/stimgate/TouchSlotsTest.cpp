// The gateway's touch buffer, written through the screens' touch handling
// and read the way the touch task reads it.
#include "TouchInput.h"
#include "TouchSlots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using stimgate::TouchSlots;

namespace {

// What the touch task reads: one 8-byte entry, an int32 x then an int32 y.
std::pair<int32_t, int32_t> entry(TouchSlots& slots, size_t k) {
  int32_t pair[2];
  std::memcpy(pair, reinterpret_cast<const char*>(slots.entries()) + 8 * k, 8);
  return {pair[0], pair[1]};
}

const std::pair<int32_t, int32_t> kFree{0x7FFFFFFF, 0x7FFFFFFF};

TEST(TouchSlots, AllSlotsStartFree) {
  TouchSlots slots;
  EXPECT_EQ(slots.slotcount(), 10u);
  for (size_t k = 0; k < TouchSlots::kSlots; ++k) EXPECT_EQ(entry(slots, k), kFree) << k;
}

TEST(TouchSlots, PointerInputFillsTheEntriesTheTaskReads) {
  TouchSlots slots;
  TouchInput::sink(&slots);
  TouchInput::pointerdown(7, 100, 200);
  TouchInput::pointerdown(9, -5, 300);
  EXPECT_EQ(entry(slots, 0), std::make_pair(100, 200));
  EXPECT_EQ(entry(slots, 1), std::make_pair(-5, 300));
  TouchInput::pointerupdate(7, 110, 210);
  EXPECT_EQ(entry(slots, 0), std::make_pair(110, 210));
  TouchInput::pointerup(7);
  EXPECT_EQ(entry(slots, 0), kFree);
  TouchInput::sink(nullptr);
}

TEST(TouchSlots, ResetClampsTheCountAndFreesEverySlot) {
  struct Case {
    uint64_t asked, used;
  } cases[] = {{0, 1}, {1, 1}, {5, 5}, {10, 10}, {11, 10}, {UINT64_MAX, 10}};
  for (const Case& c : cases) {
    TouchSlots slots;
    slots.write(3, 4, 1, 1);
    slots.reset(c.asked);
    EXPECT_EQ(slots.slotcount(), c.used) << c.asked;
    EXPECT_EQ(entry(slots, 3), kFree);
    EXPECT_EQ(slots.contact(3), 0);
  }
}

// The clock thread reads slots while the window procedure writes them: a
// reader must never see half of one position and half of another.
TEST(TouchSlots, ReaderNeverSeesATornPair) {
  TouchSlots slots;
  std::atomic<bool> done{false};
  std::atomic<long> torn{0};
  std::thread reader([&] {
    // As the touch task reads a slot: one atomic 8-byte load (a plain copy is
    // two loads on 32-bit Windows and would tear by itself).
    const uint64_t* words = reinterpret_cast<const uint64_t*>(slots.entries());
    while (!done.load()) {
      uint64_t w = __atomic_load_n(&words[0], __ATOMIC_ACQUIRE);
      int32_t x = int32_t(uint32_t(w)), y = int32_t(uint32_t(w >> 32));
      if (x != 0x7FFFFFFF && y != -x) ++torn;
    }
  });
  for (int32_t i = 1; i < 200000; ++i) slots.write(0, 1, i, -i);
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
