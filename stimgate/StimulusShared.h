// What the stimulus handlers share: the engine, the screens and the reading
// of the flags, selectors and numbers their inputs carry.
#pragma once

#include "Gateway.h"
#include "MexArgs.h"
#include "MxArray.h"
#include "PictorHolder.h"

#include "Drawable.h"
#include "pictor.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace stimgate {

// The engine, made on first use.
inline pictor& engine() { return pictor_holder().engine(); }

// The first element of a logical (or numeric) array; an empty one is
// refused, as there is no first element to read.
inline bool flag_at(const Args& in, size_t k) {
  const std::vector<unsigned char> flags = in.flags(k);
  if (flags.empty()) throw ArgumentError("Input " + std::to_string(k + 1) + " must be a logical value.");
  return flags[0] != 0;
}

// A number truncated to a signed 32-bit integer.
inline int32_t int_at(const Args& in, size_t k) { return truncate_to_int32(in.number(k)); }

// A screen selector: 1 the subject screen, anything else the control one.
inline Drawable* selected_screen(const Args& in, size_t k) {
  return int_at(in, k) == 1 ? pictor::SubjectScreen() : pictor::ControlScreen();
}

inline MxArray number_value(double v) { return MxArray(mxCreateDoubleScalar(v)); }
inline MxArray logical_value(bool b) { return MxArray(mxCreateLogicalScalar(b)); }
inline MxArray empty_value() { return MxArray(mxCreateDoubleMatrix(0, 0, mxREAL)); }

inline MxArray row_value(std::initializer_list<double> values) {
  MxArray row(mxCreateDoubleMatrix(1, values.size(), mxREAL));
  double* p = mxGetPr(row.get());
  for (double v : values) *p++ = v;
  return row;
}

// A 1-by-1 structure built field by field, in order.
class StructBuilder {
 public:
  StructBuilder& add(const char* name, MxArray value) {
    names_.push_back(name);
    values_.push_back(std::move(value));
    return *this;
  }
  MxArray make() {
    MxArray s(mxCreateStructMatrix(1, 1, int(names_.size()), names_.data()));
    for (size_t k = 0; k < values_.size(); ++k) mxSetFieldByNumber(s.get(), 0, int(k), values_[k].release());
    return s;
  }

 private:
  std::vector<const char*> names_;
  std::vector<MxArray> values_;
};

}  // namespace stimgate
