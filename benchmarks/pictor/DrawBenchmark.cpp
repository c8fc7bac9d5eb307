// Drawing the registry's graphics: flip pacing with 0 to 1000 active boxes
// on the subject screen, and the cost of a finished frame (drawn, presented
// without waiting and completed on the device) with clean graphics and with
// a text changed every frame, as a ratio to the empty frame. Prints
// figures; asserts nothing.
//   pictor_draw_benchmark [flips]
#include <objbase.h>
#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "BoxGraphic.h"
#include "Drawable.h"
#include "UserText.h"
#include "../Figures.h"
#include "SubjectScreen.h"
#include "pictor.h"

using Microsoft::WRL::ComPtr;

namespace {

void AddBoxes(pictor& engine, int count, int screens) {
  for (int i = 0; i < count; ++i) {
    auto* box = new BoxGraphic(Point(40 + (i * 37) % 560, 40 + (i * 53) % 400), Size(64, 64), false, screens);
    engine.AddGraphic(box);
    box->brush(0, Color(255, uint8_t(i), uint8_t(255 - i), 128), 6, false);
  }
}

void Frame(pictor& engine, Drawable* screen, uint64_t refresh) {
  screen->clear();
  screen->beginscene();
  engine.Draw(screen, refresh);
  screen->endscene();
}

// Flip-to-flip intervals of the timed present.
std::vector<double> FlipIntervals(pictor& engine, Drawable* subject, int boxes, int flips) {
  engine.DeleteGraphic(0);
  AddBoxes(engine, boxes, kOnSubject);
  std::vector<double> intervals;
  double last = 0;
  for (int i = 0; i <= flips; ++i) {
    Frame(engine, subject, uint64_t(i));
    subject->timedpresent();
    const double now = Seconds();
    if (i > 0) intervals.push_back(now - last);
    last = now;
  }
  return intervals;
}

// Frames are counted in the median interval without boxes, measured in the
// same run, rather than in the screen's measured rate, which load skews.
void ReportFlips(int boxes, const std::vector<double>& intervals, double frame) {
  size_t missed = 0;
  for (double d : intervals) missed += d > 1.5 * frame;
  std::printf("flips, %4d boxes      median %7.3f ms (%.2f frames)  p99 %7.3f ms  max %7.3f ms  missed %zu of %zu\n",
              boxes, Percentile(intervals, 0.5) * 1e3, Percentile(intervals, 0.5) / frame,
              Percentile(intervals, 0.99) * 1e3, Percentile(intervals, 1.0) * 1e3, missed, intervals.size());
}

// One frame drawn, presented without waiting and finished on the device.
double FinishedFrame(pictor& engine, Drawable* screen, IDirect3DQuery9* done, uint64_t refresh) {
  const double start = Seconds();
  Frame(engine, screen, refresh);
  screen->present();
  if (done) {
    done->Issue(D3DISSUE_END);
    while (done->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
    }
  }
  return Seconds() - start;
}

double MedianFrame(pictor& engine, Drawable* screen, IDirect3DQuery9* done, int frames, UserText* changing) {
  std::vector<double> costs;
  for (int i = 0; i < frames; ++i) {
    if (changing) changing->text("frame " + std::to_string(i), false);
    costs.push_back(FinishedFrame(engine, screen, done, uint64_t(i)));
  }
  return Percentile(costs, 0.5);
}

}  // namespace

int main(int argc, char** argv) {
  const int flips = argc > 1 ? std::max(10, std::atoi(argv[1])) : 240;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  try {
    pictor engine;
    Drawable* subject = OpenBenchmarkScreen(engine);
    if (!subject) return 1;
    std::printf("subject screen 640 x 480, measured at %.3f Hz; boxes of 64 x 64; a frame is the median flip "
                "interval without boxes\n",
                subject->refreshrate);
    double frame = 0;
    for (int boxes : {0, 1, 100, 1000}) {
      std::vector<double> intervals = FlipIntervals(engine, subject, boxes, flips);
      if (boxes == 0) frame = Percentile(intervals, 0.5);
      ReportFlips(boxes, intervals, frame);
    }

    // Frame cost on the control screen, which presents without waiting for
    // the blank.
    Screen c;
    c.adapter = 0;
    c.rect = Rect(0, 0, 640, 480);
    engine.CreateControlScreen(c);
    Drawable* control = pictor::ControlScreen();
    ComPtr<IDirect3DQuery9> done;
    if (FAILED(control->device()->CreateQuery(D3DQUERYTYPE_EVENT, &done))) done.Reset();
    std::printf("finished frame on the control screen (%s)\n",
                done ? "drawn, presented and an event query answered" : "drawn and presented; no event query");
    const int frames = std::max(20, flips / 4);
    engine.DeleteGraphic(0);
    const double empty = MedianFrame(engine, control, done.Get(), frames, nullptr);
    std::printf("  empty frame               %8.3f ms\n", empty * 1e3);
    for (int count : {1, 100, 1000}) {
      engine.DeleteGraphic(0);
      AddBoxes(engine, count, kOnControlOwn);
      FinishedFrame(engine, control, done.Get(), 0);  // paints the boxes: clean from here on
      const double cost = MedianFrame(engine, control, done.Get(), frames, nullptr);
      std::printf("  %4d clean boxes           %8.3f ms  (%.2f x empty)\n", count, cost * 1e3, cost / empty);
    }
    engine.DeleteGraphic(0);
    auto* text = new UserText("frame 0", kOnControlOwn);
    engine.AddGraphic(text);
    text->origin(Point(100, 100), false);
    const double cost = MedianFrame(engine, control, done.Get(), frames, text);
    std::printf("  a text changed each frame %8.3f ms  (%.2f x empty)\n", cost * 1e3, cost / empty);
  } catch (const std::exception& e) {
    std::printf("failed: %s\n", e.what());
    return 1;
  }
  CoUninitialize();
  return 0;
}
