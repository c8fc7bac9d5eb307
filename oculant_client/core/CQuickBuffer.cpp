/*
 * Reuses the bytes unchanged, ignoring zeroed, when the size repeats; otherwise it frees first,
 * then allocates without throwing.
 */
#include "CQuickBuffer.h"

#include <new>

unsigned char* CQuickBuffer::Get(size_t size, bool zeroed) {
  if (size == size_ && data_) return data_.get();
  data_.reset();
  size_ = 0;
  data_.reset(zeroed ? new (std::nothrow) unsigned char[size]() : new (std::nothrow) unsigned char[size]);
  if (data_) size_ = size;
  return data_.get();
}
