// Reading MATLAB arguments: the conversions of doubles to the integers that
// indices, sub-codes and counts become, the inputs' readers (texts through
// the text converter of MexText.h), and the error a handler raises when its
// inputs are wrong.
#pragma once

#include "CStringEx.h"
#include "MexText.h"
#include "Truncation.h"
#include "mex.h"

#include <array>
#include <cstdint>
#include <vector>
#include <stdexcept>
#include <string>

namespace stimgate {

// Bad input to a handler. The entry raises it through the MEX error function
// once every C++ scope of the call has been left.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The doubles-to-integers family that every module shares: truncation toward
// zero; NaN and values out of range give values that match nothing.
using acqcore_numbers::truncate_to_int32;
using acqcore_numbers::truncate_to_uint64;

// The first input's scalar as a function index: truncate_to_int32 of a
// numeric, logical or char scalar; an empty array, a cell or a struct gives
// the most negative integer, which no table entry has.
int32_t function_index(const mxArray* array);

// A handler's inputs, position 0 being the first input after the function
// index. Every reader checks that the input exists and has a class and size
// it can read, and raises an ArgumentError naming the input otherwise.
class Args {
 public:
  Args(int nrhs, const mxArray* prhs[]) : count_(nrhs > 0 ? size_t(nrhs) : 0), inputs_(prhs) {}

  size_t count() const { return count_; }
  bool has(size_t k) const { return k < count_; }
  void require(size_t n) const;

  const mxArray* array(size_t k) const;
  // The text converter's result (an empty text for anything but text).
  CStringEx text(size_t k) const;
  // A number's scalar value (numeric, logical or char, not empty).
  double number(size_t k) const;
  // A number truncated to unsigned 64 bits, modulo 2^64.
  uint64_t code(size_t k) const { return truncate_to_uint64(number(k)); }
  // The first 8 bytes of the input's data as an unsigned 64-bit integer: a
  // uint64 scalar's value, a double scalar's bit pattern.
  uint64_t raw_word(size_t k) const;
  // All elements of a numeric or logical array as doubles.
  std::vector<double> doubles(size_t k) const;
  // All elements of a logical or numeric array as 0/1 bytes.
  std::vector<unsigned char> flags(size_t k) const;
  // An n-by-3 (or wider) numeric matrix as its first three columns; an empty
  // array gives no rows.
  std::vector<std::array<double, 3>> rows_of_three(size_t k) const;

 private:
  [[noreturn]] void refuse(size_t k, const char* what) const;

  size_t count_;
  const mxArray** inputs_;
};

}  // namespace stimgate
