// Loading a movie whole for frame-by-frame playing, through a movie that
// index 2 made: 1920 x 1080 x 4 bytes a frame, so 60 frames are exactly the
// limit and refused, 59 are loaded. A program of its own: decoding 59 full
// HD frames takes minutes under emulation.
#include "Gateway.h"
#include "MediaBuilder.h"
#include "MexHost.h"
#include "MovieFrame.h"
#include "PictorHolder.h"
#include "TempFolder.h"

#include "pictor.h"
#include "pictor_error.h"

#include <gtest/gtest.h>

#include <string>

using namespace mexhost;

namespace {

// The fixture calls the gateway through stimgate::enter, and its destructor destroys the pictor
// holder's engine, so no graphic outlives a test.
class MovieLoad : public ::testing::Test {
 protected:
  MovieLoad() : module(&stimgate::enter) {}
  ~MovieLoad() override { stimgate::pictor_holder().destroy(); }

  // Writes an MJPG AVI whose frames are all one solid full HD image, makes a movie from it through
  // index 2, and finds the MovieFrame by the returned id; null if the call gave no output.
  MovieFrame* make(uint32_t frames) {
    MediaBuilder::Movie m;
    m.format = MediaBuilder::Video::Mjpg;
    m.width = 1920;
    m.height = 1080;
    m.fps = 30;
    m.frames = frames;
    const MediaBuilder::Image flat = MediaBuilder::Solid(1920, 1080, 0x336699);
    // flat is captured by reference, which holds because Avi(m) runs before make returns.
    m.picture = [&](uint32_t) { return flat; };
    // Naming the file by its frame count keeps the 60 and 59 frame movies apart.
    const std::string path = folder.path("full_hd_" + std::to_string(frames) + ".avi");
    EXPECT_TRUE(WriteFileBytes(path, MediaBuilder::Avi(m)));
    CallResult r = module.call(1, {D(2), D(2), S(path), D(0.05), D(3)});
    EXPECT_TRUE(r.ok()) << r.error_text();
    if (!r.out(0)) return nullptr;
    return dynamic_cast<MovieFrame*>(stimgate::pictor_holder().engine().FindGraphic(uint64_t(scalar(r.out(0)))));
  }

  MexModule module;
  TempFolder folder;
};

TEST_F(MovieLoad, OnlyMoviesBelowTheLimitAreLoadedWhole) {
  MovieFrame* large = make(60);
  ASSERT_NE(large, nullptr);
  ASSERT_TRUE(large->streaming());
  EXPECT_EQ(large->totalframes(), 60u);
  try {
    large->framebyframe();
    ADD_FAILURE() << "60 frames were loaded";
  } catch (const pictor_error& e) {
    EXPECT_STREQ(e.what(),
                 "This movie is too large to load at once. Try without 'MovieStartFrame' or 'MovieStep' in "
                 "toggleobject().");
  }
  // The refused load must leave the movie streaming as before.
  EXPECT_FALSE(large->isframebyframe());
  EXPECT_TRUE(large->streaming());
  // Id 0 destroys every graphic, removing the refused movie before the next is made.
  EXPECT_TRUE(module.call(0, {D(3), D(1), D(0)}).ok());

  MovieFrame* fits = make(59);
  ASSERT_NE(fits, nullptr);
  ASSERT_TRUE(fits->streaming());
  // Set before loading, this frame is dropped: the load resets nextframe to 0.
  fits->nextframe(7);
  fits->framebyframe();
  EXPECT_TRUE(fits->isframebyframe());
  EXPECT_FALSE(fits->streaming());
  EXPECT_TRUE(fits->looping());
  EXPECT_EQ(fits->bufferedframes(), 59u);
  EXPECT_EQ(fits->nextframe(), 0) << "loading starts from the first frame";
}

}  // namespace
