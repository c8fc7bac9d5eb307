// A gateway session with a screen: short-hands for opening the screens,
// drawing a frame and reading the back buffer back through index 1 code 204.
#pragma once

#include "GatewaySession.h"

#include <cstdint>
#include <vector>

namespace gatewayfake {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Rgb& o) const { return !(*this == o); }
};

// A capture: MATLAB's H-by-W-by-3 uint8 array.
struct Picture {
  size_t height = 0, width = 0;
  std::vector<uint8_t> data;
  Rgb at(size_t x, size_t y) const;
  bool empty() const { return data.empty(); }
};

class StimulusSession : public GatewaySession {
 protected:
  // Opens a windowed subject screen (adapter 0) and a control screen.
  void open_subject(int left, int top, int right, int bottom, Rgb colour = {});
  void open_control(int left, int top, int right, int bottom, Rgb colour = {});
  // Index 8: clears and draws the flagged screens.
  void draw(double refresh = 0, double flags = 3);
  // Index 1 code 204 of a screen (1 subject, 2 control).
  Picture capture(double selector = 1);
};

mexhost::Array colour(Rgb c);

// Index 1 code 204's output as a picture (empty when it is none).
Picture picture_of(const mxArray* capture);

}  // namespace gatewayfake
