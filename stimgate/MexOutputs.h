// A handler's outputs. MATLAB gives room for max(nlhs, 1) arrays: the first
// output always has a slot (it becomes "ans"), the others only when asked.
#pragma once

#include "MxArray.h"

#include <cstddef>

namespace stimgate {

class Outputs {
 public:
  Outputs(int nlhs, mxArray* plhs[]) : asked_(nlhs > 0 ? size_t(nlhs) : 0), slots_(plhs) {}

  // True when the caller asked for output k (output 0 always has a slot).
  bool wanted(size_t k) const { return k == 0 || k < asked_; }

  // Hands an array to MATLAB, or drops it when output k has no slot.
  void set(size_t k, MxArray value) {
    if (wanted(k)) slots_[k] = value.release();
  }

 private:
  size_t asked_;
  mxArray** slots_;
};

}  // namespace stimgate
