// The movie frame pool: a frame's pixel buffer serves the next frame once
// the frame is gone, and never two frames alive at once.
#include <gtest/gtest.h>

#include <memory>

#include "FramePool.h"

TEST(FramePool, AGoneFramesBufferServesTheNextAndLiveFramesKeepTheirOwn) {
  auto pool = std::make_shared<FramePool>();
  auto first = pool->make(1000);
  auto second = pool->make(1000);
  ASSERT_EQ(first->pixels.size(), 1000u);
  EXPECT_NE(first->pixels.data(), second->pixels.data());
  const uint32_t* reused = first->pixels.data();
  first.reset();
  auto third = pool->make(1000);
  EXPECT_EQ(third->pixels.data(), reused);
  EXPECT_EQ(third->time, 0);
  EXPECT_EQ(third->index, 0u);
  EXPECT_NE(pool->make(1000)->pixels.data(), second->pixels.data()) << "second is still alive";
}
