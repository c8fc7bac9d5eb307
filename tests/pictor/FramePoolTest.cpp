// The movie frame pool: a frame's pixel buffer serves the next frame once
// the frame is gone, and never two frames alive at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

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
  EXPECT_NE(pool->make(1000)->pixels.data(), second->pixels.data()) << "second is still alive";
}

TEST(FramePool, AFramesPixelsStayItsOwnUntilItsLastHolderLetsGo) {
  auto pool = std::make_shared<FramePool>();
  // Held twice, as the movie's queue and a frame being drawn hold it.
  auto queued = pool->make(1000);
  std::fill(queued->pixels.begin(), queued->pixels.end(), 0xA5A5A5A5u);
  const uint32_t* kept = queued->pixels.data();
  auto drawn = queued;
  queued.reset();
  auto other = pool->make(1000);
  EXPECT_NE(other->pixels.data(), kept) << "a holder is left";
  std::fill(other->pixels.begin(), other->pixels.end(), 0u);
  EXPECT_TRUE(std::all_of(drawn->pixels.begin(), drawn->pixels.end(), [](uint32_t p) { return p == 0xA5A5A5A5u; }));
  // The last holder lets go on another thread, as the reader's callback
  // or the drawing thread may.
  std::thread([&drawn] { drawn.reset(); }).join();
  auto next = pool->make(1000);
  EXPECT_EQ(next->pixels.data(), kept);
  // A buffer taken back serves a frame of any size.
  next.reset();
  EXPECT_EQ(pool->make(4000)->pixels.size(), 4000u);
  EXPECT_EQ(pool->make(10)->pixels.size(), 10u);
}
