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

TEST(TouchSlots, AllSlotsStartFree) {
  TouchSlots slots;
  EXPECT_EQ(slots.slots_in_use(), 10u);
  for (size_t k = 0; k < TouchSlots::kSlots; ++k)
    EXPECT_EQ(entry(slots, k), std::make_pair(0x7FFFFFFF, 0x7FFFFFFF)) << k;
}

TEST(TouchSlots, ContactsTakeTheFirstFreeSlotMoveAndLift) {
  TouchSlots slots;
  EXPECT_TRUE(slots.touch(7, 100, 200));
  EXPECT_TRUE(slots.touch(9, -5, 300));
  EXPECT_EQ(entry(slots, 0), std::make_pair(100, 200));
  EXPECT_EQ(entry(slots, 1), std::make_pair(-5, 300));

  EXPECT_TRUE(slots.touch(7, 110, 210));  // a move keeps its slot
  EXPECT_EQ(entry(slots, 0), std::make_pair(110, 210));

  slots.lift(7);
  EXPECT_EQ(entry(slots, 0), std::make_pair(0x7FFFFFFF, 0x7FFFFFFF));
  EXPECT_TRUE(slots.touch(11, 1, 2));  // the freed slot is the first free one
  EXPECT_EQ(entry(slots, 0), std::make_pair(1, 2));
  EXPECT_EQ(entry(slots, 1), std::make_pair(-5, 300));
}

TEST(TouchSlots, OnlyTheSlotsInUseAreWritten) {
  TouchSlots slots;
  slots.reset(2);
  EXPECT_TRUE(slots.touch(1, 10, 10));
  EXPECT_TRUE(slots.touch(2, 20, 20));
  EXPECT_FALSE(slots.touch(3, 30, 30));
  EXPECT_EQ(entry(slots, 2), std::make_pair(0x7FFFFFFF, 0x7FFFFFFF));
}

TEST(TouchSlots, ResetClampsTheCountAndFreesEverySlot) {
  struct Case {
    uint64_t asked, used;
  } cases[] = {{0, 1}, {1, 1}, {5, 5}, {10, 10}, {11, 10}, {UINT64_MAX, 10}};
  for (const Case& c : cases) {
    TouchSlots slots;
    slots.touch(4, 1, 1);
    slots.reset(c.asked);
    EXPECT_EQ(slots.slots_in_use(), c.used) << c.asked;
    EXPECT_EQ(entry(slots, 0), std::make_pair(0x7FFFFFFF, 0x7FFFFFFF));
    EXPECT_TRUE(slots.touch(4, 3, 3));  // contact ids were freed too: 4 takes slot 0 anew
    EXPECT_EQ(entry(slots, 0), std::make_pair(3, 3));
  }
}

// The clock thread reads slots while the window procedure writes them: a
// reader must never see half of one position and half of another.
TEST(TouchSlots, ReaderNeverSeesATornPair) {
  TouchSlots slots;
  std::atomic<bool> done{false};
  std::atomic<long> torn{0};
  std::thread reader([&] {
    const volatile uint64_t* words = reinterpret_cast<const volatile uint64_t*>(slots.entries());
    while (!done.load()) {
      uint64_t w = words[0];
      int32_t x = int32_t(uint32_t(w)), y = int32_t(uint32_t(w >> 32));
      if (x != 0x7FFFFFFF && y != -x) ++torn;
    }
  });
  for (int32_t i = 1; i < 200000; ++i) slots.touch(1, i, -i);
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
