// The movies' names of indices 6 and 7: the gateway's movies are
// MovieFrames, which start where they are first drawn and can be played
// frame by frame.
#include "MovieFrame.h"
#include "PropertyTables.h"
#include "StimulusShared.h"

#include "pictor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace stimgate {

namespace {

constexpr double kTicksPerSecond = 10000000.0;

// NaN is the only double unequal to itself.
bool is_nan(double v) { return v != v; }

// Seconds per frame as the movie's 100-ns ticks, rounded; none for a time
// that is not positive or does not fit.
bool ticks_of(double seconds, int64_t& ticks) {
  // Adding 0.5 before truncating rounds to the nearest tick: 1/60 s gives 166666.67 + 0.5,
  // truncated to 166667 ticks. A time below 50 ns rounds to 0 and is refused, and NaN fails every
  // comparison and is refused too.
  const double t = std::trunc(seconds * kTicksPerSecond + 0.5);
  // The upper bound keeps t below the largest int64, so the conversion that follows holds.
  if (!(seconds > 0 && t >= 1 && t < 9.2e18)) return false;
  ticks = int64_t(t);
  return true;
}

const PropertyTable<Setting, MovieFrame> kMovieSetters = {
    {"seek",
     [](const Setting& s, MovieFrame& m) {
       const double seconds = s.value.number(s.position, "Seek cannot be empty.");
       // A NaN or negative time leaves the movie as it is; an accepted seek also restarts the
       // movie through MovieFrame::seek.
       if (!is_nan(seconds) && seconds >= 0) m.seek(seconds, true);
     }},
    {"looping",
     [](const Setting& s, MovieFrame& m) { m.looping(s.value.flag(s.position, "Looping cannot be empty.")); }},
    {"setnextframe",
     [](const Setting& s, MovieFrame& m) {
       const double frame = s.value.number(s.position, "SetNextFrame cannot be empty.");
       if (is_nan(frame) || frame < 0) return;
       // Values past the int32 range are clamped to its maximum and the fraction is cut, so 3.7
       // sets frame 3; NaN and negative values are ignored.
       m.nextframe(int32_t(std::min(frame, 2147483647.0)));
     }},
    {"addframe",
     [](const Setting& s, MovieFrame& m) {
       const mxArray* a = s.value.array();
       // Only real uint8 arrays are accepted; their data goes to addframe as 32-bit pixels
       // together with the array's element count.
       if (!mxIsUint8(a) || mxIsComplex(a)) throw ArgumentError("AddFrame must be a uint8 array.");
       m.addframe(static_cast<const uint32_t*>(mxGetData(a)), mxGetNumberOfElements(a));
     }},
    {"resetinitframenum", [](const Setting&, MovieFrame& m) { m.restart(); }},
    {"framebyframe", [](const Setting&, MovieFrame& m) { m.framebyframe(); }},
    {"pause", [](const Setting&, MovieFrame& m) { m.playing(false); }},
    {"resume", [](const Setting&, MovieFrame& m) { m.playing(true); }},
    {"timeperframe",
     [](const Setting& s, MovieFrame& m) {
       int64_t ticks = 0;
       // A time that ticks_of refuses leaves the time per frame unchanged.
       if (ticks_of(s.value.number(s.position, "TimePerFrame cannot be empty."), ticks)) m.timeperframe(ticks);
     }},
};

double seconds_of(int64_t ticks) { return double(ticks) / kTicksPerSecond; }

// The in-memory frame for time t: frame trunc(t / time per frame), at most
// the last; a negative or NaN time gives frame 0.
uint64_t frame_at(MovieFrame& m, double t) {
  const uint64_t queued = m.bufferedframes();
  const double per_frame = seconds_of(m.timeperframe());
  // At 1/30 s per frame (333333 ticks, so 0.0333333 s), t = 0.5 gives index 15.0000015, which is
  // frame 15. With 10 queued frames, any index from 9 on gives frame 9. A time per frame of 0
  // gives index 0.
  const double index = per_frame > 0 ? t / per_frame : 0.0;
  if (queued == 0 || !(index >= 0)) return 0;
  return index >= double(queued - 1) ? queued - 1 : uint64_t(index);
}

// Frames from `first` on as a width-by-height-by-3-by-count uint8 array of
// red, green and blue; copying stops at the first frame not queued.
MxArray frames_value(MovieFrame& m, uint64_t first, size_t count) {
  const Size size = m.framesize();
  const size_t w = size.width, h = size.height;
  // MATLAB stores arrays column-major, so element (x, y, c, i) sits at x + y*w + c*plane +
  // 3*plane*i, and each colour is one plane of w*h bytes.
  const mwSize dims[4] = {w, h, 3, count};
  MxArray frames(mxCreateNumericArray(4, dims, mxUINT8_CLASS, mxREAL));
  uint8_t* out = static_cast<uint8_t*>(mxGetData(frames.get()));
  const size_t plane = w * h;
  for (size_t i = 0; i < count; ++i) {
    const MovieGraphic::Frame frame = m.framedata(first + i);
    // Frames left uncopied stay zero, because mxCreateNumericArray fills the new array with zeros.
    if (!frame || frame->pixels.size() < plane) break;
    uint8_t* red = out + 3 * plane * i;
    for (size_t y = 0; y < h; ++y)
      for (size_t x = 0; x < w; ++x) {
        // Pixels are read as BGRA words: bits 16-23 are red, 8-15 green and 0-7 blue, and alpha is
        // dropped.
        const uint32_t bgra = frame->pixels[y * w + x];
        const size_t at = x + y * w;
        red[at] = uint8_t(bgra >> 16);
        red[plane + at] = uint8_t(bgra >> 8);
        red[2 * plane + at] = uint8_t(bgra);
      }
  }
  return frames;
}

// "getbuffer": one frame at the time given as third input, or every queued
// frame.
MxArray buffer_value(const Reading& r, MovieFrame& m) {
  if (!r.in.has(2)) return frames_value(m, 0, size_t(m.bufferedframes()));
  const double t = r.in.number(2);
  // A streaming movie is sought to t with fill false and the frame at queue position 0 is
  // returned; that seek also resets the first refresh and the next frame.
  if (!m.streaming()) return frames_value(m, frame_at(m, t), 1);
  m.seek(t, false);
  return frames_value(m, 0, 1);
}

double refresh_counts(double seconds) {
  const Drawable* subject = pictor::SubjectScreen();
  if (!subject) return 0.0;
  // Rounds seconds times the subject screen's refresh rate, so 2 s at 60 Hz gives 120 counts; with
  // no subject screen the value is 0.
  return std::trunc(seconds * subject->refreshrate + 0.5);
}

MxArray movie_info(MovieFrame& m) {
  const Size size = m.framesize();
  const double duration = seconds_of(m.duration());
  return StructBuilder()
      .add("Active", logical_value(m.isactive()))
      .add("FrameByFrame", logical_value(m.isframebyframe()))
      .add("Streaming", logical_value(m.streaming()))
      .add("Looping", logical_value(m.looping()))
      .add("Size", row_value({double(size.width), double(size.height)}))
      .add("TotalFrames", number_value(double(m.totalframes())))
      .add("TimePerFrame", number_value(seconds_of(m.timeperframe())))
      .add("Duration", number_value(duration))
      .add("DurationInRefreshCounts", number_value(refresh_counts(duration)))
      .add("CurrentPosition", number_value(m.currentposition()))
      .add("BufferedFrames", number_value(double(m.bufferedframes())))
      .add("Origin", row_value({double(m.origin().x), double(m.origin().y)}))
      .make();
}

// initframe reports kNoRefresh as a double (about 1.8e19) while the movie has not been drawn since
// its restart.
const PropertyTable<Reading, MovieFrame> kMovieGetters = {
    {"getnextframe", [](const Reading& r, MovieFrame& m) { r.out.set(0, number_value(m.nextframe())); }},
    {"currentposition", [](const Reading& r, MovieFrame& m) { r.out.set(0, number_value(m.currentposition())); }},
    {"looping", [](const Reading& r, MovieFrame& m) { r.out.set(0, logical_value(m.looping())); }},
    {"size",
     [](const Reading& r, MovieFrame& m) {
       r.out.set(0, row_value({double(m.framesize().width), double(m.framesize().height)}));
     }},
    {"duration", [](const Reading& r, MovieFrame& m) { r.out.set(0, number_value(seconds_of(m.duration()))); }},
    {"initframe", [](const Reading& r, MovieFrame& m) { r.out.set(0, number_value(double(m.firstrefresh()))); }},
    // The index of the frame shown last.
    {"framecount", [](const Reading& r, MovieFrame& m) { r.out.set(0, number_value(double(m.currentframe()))); }},
    {"getbuffer", [](const Reading& r, MovieFrame& m) { r.out.set(0, buffer_value(r, m)); }},
    {"info", [](const Reading& r, MovieFrame& m) { r.out.set(0, movie_info(m)); }},
};

}  // namespace

bool set_movie_property(const std::string& name, const Setting& setting, Graphic& graphic) {
  // A graphic that is not a MovieFrame, or a name missing from the table, gives false without
  // touching the graphic.
  auto* movie = dynamic_cast<MovieFrame*>(&graphic);
  return movie && apply(kMovieSetters, name, setting, *movie);
}

bool get_movie_property(const std::string& name, const Reading& reading, Graphic& graphic) {
  auto* movie = dynamic_cast<MovieFrame*>(&graphic);
  return movie && apply(kMovieGetters, name, reading, *movie);
}

}  // namespace stimgate
