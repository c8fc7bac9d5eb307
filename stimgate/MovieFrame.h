// The gateway's movie: a MovieGraphic that starts at the refresh count at
// which it is first drawn, so a script can show it from its first frame
// whenever it turns it on, and that can be played frame by frame.
#pragma once

#include "MovieGraphic.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <string>

class MovieFrame : public MovieGraphic {
 public:
  // No refresh count yet: the movie has not been drawn since its last reset.
  static constexpr uint64_t kNoRefresh = std::numeric_limits<uint64_t>::max();
  // A movie loaded whole for frame-by-frame playing must stay below this
  // many bytes of decoded pixels.
  static constexpr uint64_t kWholeLoadLimit = 497664000;

  // Streams a file (a UTF-8 name), decoding up to buffer seconds ahead.
  MovieFrame(const std::string& filename, double bufferseconds, int screens);
  // Frames in memory, added by addframe.
  MovieFrame(Size size, double secondsperframe, int screens);

  // Frame by frame: the frame at next frame (modulo the queued frames);
  // otherwise the movie played from the refresh count it was first drawn at.
  void draw(Drawable* screen, uint64_t refresh) override;
  // The movie's seek; the movie then starts again at its next draw.
  HRESULT seek(double seconds, bool fill);
  // Loads a streaming movie whole (pictor_error when it is too large), then
  // loops it frame by frame. Does nothing when already in that mode.
  void framebyframe();
  bool isframebyframe() const { return frameByFrame_; }
  // Frame by frame: the index of the frame to show next among the queued
  // ones (0 when none are); otherwise the movie's time in seconds.
  double currentposition();

  uint64_t firstrefresh() const { return firstRefresh_; }
  int32_t nextframe() const { return nextFrame_; }
  // A negative frame shows nothing.
  void nextframe(int32_t frame) { nextFrame_ = frame; }
  // Forgets the first refresh count and goes back to frame 0.
  void restart();

  void push() override;
  void pop() override;

 private:
  void drawqueued(Drawable* screen, uint64_t refresh);

  uint64_t firstRefresh_ = kNoRefresh;
  int32_t nextFrame_ = 0;
  bool frameByFrame_ = false;

  struct Saved {
    uint64_t firstRefresh;
    int32_t nextFrame;
  };
  std::deque<Saved> saved_;
};
