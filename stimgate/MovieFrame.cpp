/*
 * Plays a movie in one of two ways. By time, the refresh count of the first draw since restart
 * becomes time zero. Frame by frame, the next frame picks a queued frame modulo the queue length.
 * A seek restarts both. Push and pop save and restore the first refresh and the next frame
 * alongside the base's own state.
 */
#include "MovieFrame.h"

#include "pictor_error.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTicksPerSecond = 10000000.0;  // 100-ns units
}

MovieFrame::MovieFrame(const std::string& filename, double bufferseconds, int screens)
    : MovieGraphic(filename, bufferseconds, screens) {}

MovieFrame::MovieFrame(Size size, double secondsperframe, int screens)
    : MovieGraphic(size, secondsperframe, screens) {}

void MovieFrame::draw(Drawable* screen, uint64_t refresh) {
  if (!isactive() || nextFrame_ < 0) return;
  // kNoRefresh is the largest value, so the first draw after restart takes its count; first drawn
  // at 500, refresh 530 plays 30 counts in.
  firstRefresh_ = std::min(firstRefresh_, refresh);
  if (frameByFrame_)
    drawqueued(screen, refresh);
  else
    MovieGraphic::draw(screen, refresh - firstRefresh_);
}

// An empty queue has no frame to take a position in: nothing is drawn.
void MovieFrame::drawqueued(Drawable* screen, uint64_t refresh) {
  const uint64_t queued = bufferedframes();
  if (queued == 0) return;
  // With 4 queued frames, next frame 6 shows frame 2.
  const Frame frame = framedata(uint64_t(nextFrame_) % queued);
  if (!frame) return;
  picture()->setpixels(framesize(), frame->pixels.data());
  picture()->draw(screen, refresh);
}

HRESULT MovieFrame::seek(double seconds, bool fill) {
  const HRESULT hr = MovieGraphic::seek(seconds, fill);
  restart();
  return hr;
}

void MovieFrame::restart() {
  firstRefresh_ = kNoRefresh;
  nextFrame_ = 0;
}

void MovieFrame::framebyframe() {
  if (frameByFrame_) return;
  if (streaming()) {
    const uint64_t total = totalframes();
    const Size size = framesize();
    // The bytes of one frame as a 32-bit number, as the limit was set for.
    const uint32_t frameBytes = uint32_t(size.width) * uint32_t(size.height) * 4u;
    const double whole = double(frameBytes) * double(total);
    // With 1920 x 1080 frames (8,294,400 bytes each), 60 frames or more reach the limit exactly
    // and are refused; 59 load.
    if (whole >= double(kWholeLoadLimit))
      throw pictor_error(
          "This movie is too large to load at once. Try without 'MovieStartFrame' or 'MovieStep' in toggleobject().");
    const HRESULT hr = loadwhole();
    if (FAILED(hr)) throw pictor_error("seek() failed (code: 0x%X).", unsigned(hr));
    // The loaded movie starts again from frame 0 and has no first refresh.
    restart();
  }
  looping(true);
  frameByFrame_ = true;
}

double MovieFrame::currentposition() {
  if (frameByFrame_) {
    const uint64_t queued = bufferedframes();
    // A negative frame, which shows nothing, is reported as it was set.
    if (nextFrame_ < 0) return double(nextFrame_);
    return queued == 0 ? 0.0 : double(uint64_t(nextFrame_) % queued);
  }
  return double(currenttime()) / kTicksPerSecond;
}

void MovieFrame::push() {
  MovieGraphic::push();
  saved_.push_back(Saved{firstRefresh_, nextFrame_});
}

void MovieFrame::pop() {
  MovieGraphic::pop();
  if (saved_.empty()) return;
  firstRefresh_ = saved_.back().firstRefresh;
  nextFrame_ = saved_.back().nextFrame;
  saved_.pop_back();
}
