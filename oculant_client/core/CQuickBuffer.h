// A growable byte buffer that keeps its bytes while the size asked for stays
// the same: an eye image of one size after another reuses one allocation.
#pragma once

#include <cstddef>
#include <memory>

class CQuickBuffer {
 public:
  CQuickBuffer() = default;
  CQuickBuffer(const CQuickBuffer&) = delete;
  CQuickBuffer& operator=(const CQuickBuffer&) = delete;

  // The bytes for `size`: the present ones when the size is unchanged, else
  // a new allocation (zeroed when asked). Null, with size 0, when it fails.
  unsigned char* Get(size_t size, bool zeroed = false);
  size_t size() const { return size_; }

 private:
  std::unique_ptr<unsigned char[]> data_;
  size_t size_ = 0;
};
