// Ownership of MATLAB arrays while a handler builds them: an array that is
// not handed to MATLAB (an output slot or a parent array) is destroyed when
// its owner goes, also when the handler fails half-way.
#pragma once

#include "mex.h"

#include <memory>

namespace stimgate {

struct MxArrayDeleter {
  void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using MxArray = std::unique_ptr<mxArray, MxArrayDeleter>;

}  // namespace stimgate
