// Reading MATLAB arguments: the text converter every handler uses, the
// conversions of doubles to the integers that indices, sub-codes and counts
// become, and the error a handler raises when its inputs are wrong.
#pragma once

#include "CStringEx.h"
#include "mex.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace stimgate {

// Bad input to a handler. The entry raises it through the MEX error function
// once every C++ scope of the call has been left.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A char array gives its text; anything MATLAB cannot convert gives an empty
// text. Refuses nothing.
CStringEx text_of(const mxArray* array);

// double -> signed 32-bit by truncation toward zero; NaN and values that do
// not fit give the most negative integer.
int32_t truncate_to_int32(double value);

// double -> unsigned 64-bit by truncation toward zero, modulo 2^64 (so -1
// gives 2^64-1). NaN and infinities give 2^63, a value that matches no
// sub-code, index or sensible count.
uint64_t truncate_to_uint64(double value);

// The first input's scalar as a function index: truncate_to_int32 of a
// numeric, logical or char scalar; an empty array, a cell or a struct gives
// the most negative integer, which no table entry has.
int32_t function_index(const mxArray* array);

}  // namespace stimgate
