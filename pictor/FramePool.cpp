/*
 * Hands out frames whose pixel buffers come from a stack of spares guarded by lock_. Each frame's
 * deleter returns its buffer through a weak pointer, so a frame that outlives its pool just frees
 * it.
 */
#include "FramePool.h"

#include <new>
#include <utility>

std::shared_ptr<MovieFrameInfo> FramePool::make(size_t pixels) {
  auto frame = std::make_unique<MovieFrameInfo>();
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!spare_.empty()) {
      frame->pixels = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  // A reused buffer keeps its capacity, so a frame no larger than an earlier one needs no new
  // allocation.
  frame->pixels.resize(pixels);
  // This weak pointer is empty unless the pool is owned by a shared_ptr; then every buffer is
  // freed instead of kept.
  std::weak_ptr<FramePool> home = weak_from_this();
  return std::shared_ptr<MovieFrameInfo>(frame.release(), [home](MovieFrameInfo* gone) {
    std::unique_ptr<MovieFrameInfo> owned(gone);
    if (std::shared_ptr<FramePool> pool = home.lock()) pool->takeback(std::move(owned->pixels));
  });
}

void FramePool::takeback(std::vector<uint32_t>&& pixels) {
  if (pixels.empty()) return;
  std::lock_guard<std::mutex> hold(lock_);
  try {
    spare_.push_back(std::move(pixels));
  } catch (const std::bad_alloc&) {
    // Runs as a frame is destroyed: without room to keep the buffer, it
    // is simply freed.
  }
}
