#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "TouchSink.h"

// A touch buffer laid out as the gateway lends it to the touch task: ten
// 8-byte (x, y) entries, each written with one 64-bit store.
class TestTouchSlots : public TouchSink {
public:
  TestTouchSlots();
  size_t slotcount() const override { return count_; }
  int32_t contact(size_t slot) const override { return ids_[slot]; }
  void write(size_t slot, int32_t contact, int32_t x, int32_t y) override;

  void reset(size_t count);
  int32_t x(size_t slot) const;
  int32_t y(size_t slot) const;
  bool isfree(size_t slot) const;
  const std::atomic<uint64_t>* positions() const { return positions_.data(); }

private:
  size_t count_ = kSlots;
  std::array<std::atomic<uint64_t>, kSlots> positions_;
  std::array<int32_t, kSlots> ids_;
};
