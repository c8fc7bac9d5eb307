// A script's frame loop through the MATLAB test host: index 8 draws the
// active boxes, index 9 code 1 flips in step with the raster. Prints the
// flip intervals (median, 99th percentile, missed frames) and what each of
// the two calls costs, for 0 and 100 boxes. Asserts nothing.
//   stimgate_flip_benchmark [flips]
#include "../Figures.h"
#include "MexHost.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

using namespace mexhost;

namespace {

CallResult Call(MexModule& m, int nlhs, std::initializer_list<Array> args) {
  CallResult r = m.call(nlhs, args);
  if (!r.ok()) throw std::runtime_error(r.error_text() + r.escaped);
  return r;
}

// Returns the median flip interval; frames are counted in the first run's.
double Loop(MexModule& m, int boxes, int flips, double frame) {
  Call(m, 0, {D(3), D(1), D(0)});
  for (int i = 0; i < boxes; ++i) {
    const double id = scalar(Call(m, 1, {D(2), D(5), D({255, 255, 0, 0, 128, double(i % 256)}), D({64, 64}), D(1)}).out(0));
    Call(m, 0, {D(5), D(id), D({double(40 + (i * 37) % 560), double(40 + (i * 53) % 400)})});
  }
  std::vector<double> intervals, draws, presents;
  double last = 0;
  for (int i = 0; i <= flips; ++i) {
    const double start = Seconds();
    Call(m, 0, {D(8), D(i), D(1), L(true)});
    const double drawn = Seconds();
    const double flipped = scalar(Call(m, 1, {D(9), D(1), D(1)}).out(0)) / 1000.0;
    presents.push_back(Seconds() - drawn);
    draws.push_back(drawn - start);
    if (i > 0) intervals.push_back(flipped - last);
    last = flipped;
  }
  if (frame == 0) frame = Percentile(intervals, 0.5);
  size_t missed = 0;
  for (double d : intervals) missed += d > 1.5 * frame;
  std::printf("%4d boxes: flips median %7.3f ms (%.2f frames)  p99 %7.3f ms  missed %zu of %zu;"
              "  index 8 median %6.3f ms, index 9 median %6.3f ms\n",
              boxes, Percentile(intervals, 0.5) * 1e3, Percentile(intervals, 0.5) / frame,
              Percentile(intervals, 0.99) * 1e3, missed, intervals.size(), Percentile(draws, 0.5) * 1e3,
              Percentile(presents, 0.5) * 1e3);
  return frame;
}

}  // namespace

int main(int argc, char** argv) {
  const int flips = argc > 1 ? std::max(10, std::atoi(argv[1])) : 240;
#ifdef _WIN64
  const wchar_t* name = L"stimgate.mexw64";
#else
  const wchar_t* name = L"stimgate.mexw32";
#endif
  try {
    MexModule m(name);
    Call(m, 0, {D(1), D(1), D(0), D({0, 0, 0}), D({0, 0, 640, 480}), L(true)});
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    Call(m, 0, {D(42), D(101), U64(uint64_t(now.QuadPart))});
    const double rate = scalar(Call(m, 1, {D(1), D(208), D(1)}).out(0));
    std::printf("index 8 + index 9 code 1 through the test host, subject 640 x 480 measured at %.3f Hz;"
                " a frame is the median flip interval without boxes\n",
                rate);
    double frame = 0;
    for (int boxes : {0, 100}) frame = Loop(m, boxes, flips, frame);
    Call(m, 0, {D(1), D(2)});
    m.unload();
  } catch (const std::exception& e) {
    std::printf("failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
