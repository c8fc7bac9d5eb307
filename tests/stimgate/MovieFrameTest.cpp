// The gateway's movie, made through index 2 and drawn through index 8 on
// simulated 60 Hz screens: it starts at the refresh count it is first drawn
// at, plays frame by frame, keeps its start through push and pop, and
// refuses to load a movie whole that is too large. Also the lines index 2
// makes, whose type and opacity only the object shows.
#include "Gateway.h"
#include "MediaBuilder.h"
#include "MexHost.h"
#include "MovieFrame.h"
#include "PictorHolder.h"
#include "TempFolder.h"

#include "LineGraphic.h"
#include "pictor.h"
#include "pictor_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mexhost;

namespace {

class MovieFrames : public ::testing::Test {
 protected:
  MovieFrames() : module(&stimgate::enter) {}
  ~MovieFrames() override { stimgate::pictor_holder().destroy(); }

  void SetUp() override {
    // Subject and control screens of one size: the control screen shows the
    // subject's pixels one to one.
    call({D(1), D(301), D({160, 120}), D({0, 0, 0}), D({0, 0, 160, 120}), D({0, 0, 0}), D(60)});
  }

  CallResult call(std::initializer_list<Array> args, int nlhs = 0) {
    CallResult r = module.call(nlhs, args);
    EXPECT_TRUE(r.ok()) << r.error_text() << r.escaped;
    return r;
  }
  MovieFrame* make(std::initializer_list<Array> args) {
    const double id = scalar(call(args, 1).out(0));
    return dynamic_cast<MovieFrame*>(stimgate::pictor_holder().engine().FindGraphic(uint64_t(id)));
  }
  std::string write(const MediaBuilder::Movie& m) {
    const std::string path = folder.path("movie" + std::to_string(++files) + ".avi");
    EXPECT_TRUE(WriteFileBytes(path, MediaBuilder::Avi(m)));
    return path;
  }
  // The frame the control screen shows at (x, y) after drawing refresh r;
  // -1 for no frame's colour.
  int shown(double refresh, int x = 10, int y = 10) {
    call({D(8), D(refresh), D(2), L(true)});
    CallResult r = call({D(1), D(204), D(2)}, 1);
    const mxArray* a = r.out(0);
    if (!a || mxGetNumberOfDimensions(a) != 3) return -2;
    const size_t h = mxGetDimensions(a)[0], w = mxGetDimensions(a)[1], i = size_t(x) * h + size_t(y);
    const uint8_t* p = static_cast<const uint8_t*>(mxGetData(a));
    const uint32_t rgb = uint32_t(p[i]) << 16 | uint32_t(p[h * w + i]) << 8 | p[2 * h * w + i];
    return MediaBuilder::FrameOf(rgb);
  }
  // An in-memory movie of 20 x 20 frames with the given frames' colours.
  MovieFrame* in_memory(uint32_t frames) {
    MovieFrame* movie = make({D(2), D(2), D({20, 20}), D(1.0 / 60), D(3)});
    for (uint32_t i = 0; i < frames; ++i) {
      const std::vector<uint32_t> pixels(400, 0xFF000000u | MediaBuilder::FrameColor(i));
      movie->addframe(pixels.data(), pixels.size() * 4);
    }
    return movie;
  }

  MexModule module;
  TempFolder folder;
  int files = 0;
};

TEST_F(MovieFrames, AMovieStartsAtTheRefreshCountItIsFirstDrawnAt) {
  MediaBuilder::Movie m;
  m.fps = 60;
  m.frames = 20;
  MovieFrame* movie = make({D(2), D(2), S(write(m)), D(1), D(3)});
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->firstrefresh(), MovieFrame::kNoRefresh);
  EXPECT_EQ(shown(1000), 0);
  EXPECT_EQ(movie->firstrefresh(), 1000u);
  EXPECT_EQ(shown(1001), 1);
  EXPECT_EQ(shown(1003), 3);
  // A seek starts it afresh from where it was sought to.
  ASSERT_EQ(movie->seek(0, true), S_OK);
  EXPECT_EQ(movie->firstrefresh(), MovieFrame::kNoRefresh);
  EXPECT_EQ(shown(5000), 0);
  EXPECT_EQ(shown(5002), 2);
}

TEST_F(MovieFrames, FrameByFrameShowsTheNextFrameWhateverTheRefresh) {
  MovieFrame* movie = in_memory(3);
  movie->framebyframe();
  EXPECT_TRUE(movie->isframebyframe());
  EXPECT_TRUE(movie->looping());
  struct Case {
    int32_t next;
    double refresh;
    int frame;
  } cases[] = {{0, 7, 0}, {1, 7, 1}, {4, 100, 1}, {2, 0, 2}, {-1, 3, -1}};
  for (const Case& c : cases) {
    movie->nextframe(c.next);
    EXPECT_EQ(shown(c.refresh), c.frame) << c.next;
  }
  movie->nextframe(5);
  EXPECT_EQ(movie->currentposition(), 2.0);
  movie->framebyframe();  // already: nothing changes
  EXPECT_EQ(movie->nextframe(), 5);
}

TEST_F(MovieFrames, FrameByFrameWithoutFramesDrawsNothing) {
  MovieFrame* movie = in_memory(0);
  movie->framebyframe();
  EXPECT_EQ(movie->currentposition(), 0.0);
  for (double r : {0.0, 1.0, 2.0}) EXPECT_EQ(shown(r), -1);
}

TEST_F(MovieFrames, PushAndPopKeepTheStartAndTheNextFrame) {
  MovieFrame* movie = in_memory(4);
  movie->framebyframe();
  movie->nextframe(2);
  shown(50);
  movie->push();
  movie->nextframe(3);
  movie->restart();
  shown(90);
  EXPECT_EQ(movie->firstrefresh(), 90u);
  movie->pop();
  EXPECT_EQ(movie->firstrefresh(), 50u);
  EXPECT_EQ(movie->nextframe(), 2);
  EXPECT_EQ(shown(60), 2);
  movie->pop();  // nothing saved: nothing changes
  EXPECT_EQ(movie->nextframe(), 2);
}

// 1920 x 1080 x 4 bytes a frame: 60 frames are exactly the limit, 59 load.
TEST_F(MovieFrames, OnlyMoviesBelowTheLimitAreLoadedWhole) {
  MediaBuilder::Movie m;
  m.format = MediaBuilder::Video::Mjpg;
  m.width = 1920;
  m.height = 1080;
  m.fps = 30;
  const MediaBuilder::Image flat = MediaBuilder::Solid(1920, 1080, 0x336699);
  m.picture = [&](uint32_t) { return flat; };

  m.frames = 60;
  MovieFrame* large = make({D(2), D(2), S(write(m)), D(0.05), D(3)});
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
  EXPECT_FALSE(large->isframebyframe());
  EXPECT_TRUE(large->streaming());
  call({D(3), D(1), D(0)});

  m.frames = 59;
  MovieFrame* fits = make({D(2), D(2), S(write(m)), D(0.05), D(3)});
  ASSERT_NE(fits, nullptr);
  ASSERT_TRUE(fits->streaming());
  fits->nextframe(7);
  fits->framebyframe();
  EXPECT_TRUE(fits->isframebyframe());
  EXPECT_FALSE(fits->streaming());
  EXPECT_TRUE(fits->looping());
  EXPECT_EQ(fits->bufferedframes(), 59u);
  EXPECT_EQ(fits->nextframe(), 0) << "loading starts from the first frame";
}

TEST_F(MovieFrames, LinesTakeTheirTypeClampedAndAnOpaqueColour) {
  struct Case {
    double type;
    int32_t made;
  } cases[] = {{5, 1}, {-2, 0}, {0, 0}, {1, 1}};
  for (const Case& c : cases) {
    const double id = scalar(call({D(2), D(3), D({10, 20, 30}), D(8), D(c.type), D(3)}, 1).out(0));
    auto* line = dynamic_cast<LineGraphic*>(stimgate::pictor_holder().engine().FindGraphic(uint64_t(id)));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->linetype(), c.made) << c.type;
    EXPECT_EQ(line->color().value(), 0xFF0A141Eu) << c.type;
  }
}

}  // namespace
