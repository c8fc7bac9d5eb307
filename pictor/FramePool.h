#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// A decoded frame: its time stamp (100 ns), its BGRA pixels and its index.
struct MovieFrameInfo {
  int64_t time = 0;
  std::vector<uint32_t> pixels;
  uint64_t index = 0;
};

// Makes the frames of a streaming movie, each on the pixel buffer of a frame
// that has gone when there is one. A movie that reads ahead replaces its
// frames all the time, and a fresh buffer of a large frame costs the
// process far more than converting the frame into it: under Wine a new
// 8 MB block for a 1080p frame took 70 to 250 ms to map and fault in on a
// busy machine, its conversion 10 ms. Every buffer the pool holds is one a
// frame had, so the movie never holds more pixels than when the most frames
// were alive at once.
class FramePool : public std::enable_shared_from_this<FramePool> {
public:
  // A frame of `pixels` pixels whose values are left over from an older
  // frame: whoever fills it writes every pixel. Returned to the pool when
  // its last holder lets go, whatever thread that is on.
  std::shared_ptr<MovieFrameInfo> make(size_t pixels);

private:
  void takeback(std::vector<uint32_t>&& pixels);

  std::mutex lock_;  // on its own: frames go while the movie's lock is held
  std::vector<std::vector<uint32_t>> spare_;
};
