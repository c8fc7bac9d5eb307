// What index 6 sends to an LED object for "intensity" and "loadfile": the
// shapes a script may give, each intensity checked against 0..1 and the
// object's preset limit, and sent as a 16-bit value.
#pragma once

#include "LedObject.h"

#include <cstddef>
#include <vector>

namespace stimgate {

// A numeric matrix as MATLAB holds it: column-major, rows x columns.
struct LedMatrix {
  std::vector<double> values;
  size_t rows = 0, columns = 0;
  double at(size_t row, size_t column) const { return values[row + column * rows]; }
};

// "intensity": a scalar for every channel, a 64-element vector, or n-by-2
// [channel intensity] rows (channels from 1).
void set_led_intensity(LedObject& led, const LedMatrix& value);

// "loadfile": a pattern (scalar, 64-element vector, r-by-64 samples or
// n-by-2 [channel intensity] rows) lasting `milliseconds`.
void load_led_pattern(LedObject& led, const LedMatrix& pattern, double milliseconds);

}  // namespace stimgate
