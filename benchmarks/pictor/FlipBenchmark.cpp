// Flip pacing of the timed present and the cost of one raster poll, on the
// display this runs on. Prints figures; asserts nothing.
//   pictor_flip_benchmark [flips]
#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "Drawable.h"
#include "SubjectScreen.h"
#include "pictor.h"

namespace {

// Converts the performance counter to seconds by dividing by its frequency, which is queried only
// once, on the first call, through the static initializer.
double Seconds() {
  static LARGE_INTEGER f = [] {
    LARGE_INTEGER q;
    QueryPerformanceFrequency(&q);
    return q;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) / double(f.QuadPart);
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  // Nearest rank on a sorted copy, so the caller's order is kept: with 5 values and p = 0.99, 0.99
  // × 4 + 0.5 = 4.46 truncates to index 4, the largest.
  size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  return v[i];
}

void Report(const char* label, const std::vector<double>& intervals, double frame) {
  size_t missed = 0;
  // An interval over 1.5 frames means at least one refresh went by without a flip; at 60 Hz that
  // is anything above 25 ms.
  for (double d : intervals) missed += d > 1.5 * frame;
  double median = Percentile(intervals, 0.5);
  std::printf("%-22s median %7.3f ms (%.3f frames)  p99 %7.3f ms  max %7.3f ms  min %7.3f ms  missed %zu of %zu\n",
              label, median * 1e3, median / frame, Percentile(intervals, 0.99) * 1e3,
              *std::max_element(intervals.begin(), intervals.end()) * 1e3,
              *std::min_element(intervals.begin(), intervals.end()) * 1e3, missed, intervals.size());
}

// Flip-to-flip intervals; failed counts the flips whose raster waits failed.
std::vector<double> Flips(Drawable* screen, int flips, int& failed) {
  // Only timestamps are taken inside the loop and the differences come afterwards, so the loop
  // does no extra work between flips.
  std::vector<double> at, intervals;
  failed = 0;
  // The loop runs flips + 1 times to give flips intervals.
  for (int i = 0; i <= flips; ++i) {
    screen->clear();
    failed += !screen->timedpresent();
    at.push_back(Seconds());
  }
  for (size_t i = 1; i < at.size(); ++i) intervals.push_back(at[i] - at[i - 1]);
  return intervals;
}

}  // namespace

int main(int argc, char** argv) {
  int flips = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  try {
    pictor engine;
    Drawable* screen = OpenBenchmarkScreen(engine);
    if (!screen) return 1;
    // The frame length comes from the screen's measured refresh rate and is used as the unit for
    // every report below.
    const double frame = 1.0 / screen->refreshrate;
    std::printf("refresh %.3f Hz (frame %.3f ms), vblank %.3f ms, scan lines %u..%u, threshold %u\n",
                screen->refreshrate, frame * 1e3, screen->vblanklength * 1e3, screen->scanlinemin,
                screen->scanlinemax, screen->threshold);

    const int polls = 2000;
    D3DRASTER_STATUS status;
    double start = Seconds();
    // The 2000 calls are timed together and averaged, because one call is too short to time alone.
    for (int i = 0; i < polls; ++i) screen->rasterstatus(&status);
    double poll = (Seconds() - start) / polls;
    std::printf("raster poll            %.2f us per call (%.4f of a frame)\n", poll * 1e6, poll / frame);

    int failed = 0;
    Report("timed flip", Flips(screen, flips, failed), frame);
    std::printf("%-22s %d flips with a failed raster wait\n", "", failed);
    // The threshold is saved and restored afterwards, so the plain present loop below runs with
    // the screen's own value.
    uint32_t threshold = screen->threshold;
    screen->threshold = 0;
    Report("timed flip, threshold 0", Flips(screen, flips, failed), frame);
    std::printf("%-22s %d flips with a failed raster wait\n", "", failed);
    screen->threshold = threshold;

    std::vector<double> plain;
    // The first plain interval is measured from this point, before the first present.
    double last = Seconds();
    for (int i = 0; i < flips; ++i) {
      screen->clear();
      screen->present();
      double now = Seconds();
      plain.push_back(now - last);
      last = now;
    }
    Report("plain present (base)", plain, frame);
  } catch (const std::exception& e) {
    std::printf("failed: %s\n", e.what());
    return 1;
  }
  CoUninitialize();
  return 0;
}
