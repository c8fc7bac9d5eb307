/*
 * Reads the MEX inputs for the handlers. Each Args accessor fetches input k through array(), which
 * checks the count and presence, then checks the type and converts the value. A bad input throws
 * ArgumentError, whose text names the input counted from 1; ErrorBridge raises that as an input
 * error. element() converts one element of any numeric, logical or char class to a double.
 */
#include "MexArgs.h"

#include <cstring>
#include <limits>

namespace stimgate {

// Bad inputs give INT32_MIN, which enter() casts to uint32 and so refuses as an index of 44 or
// more.
int32_t function_index(const mxArray* array) {
  if (!array || mxIsEmpty(array) || !(mxIsNumeric(array) || mxIsLogical(array) || mxIsChar(array)))
    return std::numeric_limits<int32_t>::min();
  return truncate_to_int32(mxGetScalar(array));
}


namespace {

// Element k of a numeric, logical or char array as a double.
double element(const mxArray* a, size_t k) {
  // The element's offset is k times the class's element size; memcpy reads it without needing the
  // pointer to be aligned for that type.
  const unsigned char* p = static_cast<const unsigned char*>(mxGetData(a)) + k * mxGetElementSize(a);
  auto read = [p](auto sample) {
    std::memcpy(&sample, p, sizeof sample);
    return double(sample);
  };
  switch (mxGetClassID(a)) {
    case mxLOGICAL_CLASS: return *p ? 1.0 : 0.0;
    case mxCHAR_CLASS: return read(uint16_t());
    case mxDOUBLE_CLASS: return read(double());
    case mxSINGLE_CLASS: return read(float());
    case mxINT8_CLASS: return read(int8_t());
    case mxUINT8_CLASS: return read(uint8_t());
    case mxINT16_CLASS: return read(int16_t());
    case mxUINT16_CLASS: return read(uint16_t());
    case mxINT32_CLASS: return read(int32_t());
    case mxUINT32_CLASS: return read(uint32_t());
    case mxINT64_CLASS: return read(int64_t());
    case mxUINT64_CLASS: return read(uint64_t());
    // Any other class reads as 0.
    default: return 0.0;
  }
}

bool is_number_array(const mxArray* a) {
  return (mxIsNumeric(a) || mxIsLogical(a)) && !mxIsComplex(a) && !mxIsSparse(a);
}

}  // namespace

// k counts from 0, so k = 4 reports "Input 5 ...".
void Args::refuse(size_t k, const char* what) const {
  throw ArgumentError("Input " + std::to_string(k + 1) + " " + what);
}

void Args::require(size_t n) const {
  if (count_ < n) throw ArgumentError("Not enough input arguments.");
}

const mxArray* Args::array(size_t k) const {
  // Input k needs k + 1 inputs, so k = 2 needs 3.
  require(k + 1);
  if (!inputs_[k]) refuse(k, "is missing.");
  return inputs_[k];
}

CStringEx Args::text(size_t k) const { return text_of(array(k)); }

double Args::number(size_t k) const {
  const mxArray* a = array(k);
  if (mxIsEmpty(a) || !(is_number_array(a) || mxIsChar(a))) refuse(k, "must be a number.");
  // Only the first element is read; a char input gives its character code.
  return element(a, 0);
}

uint64_t Args::raw_word(size_t k) const {
  const mxArray* a = array(k);
  // Any class of at least 8 bytes in total passes: a double scalar gives its bit pattern, and two
  // int32 elements give one joined word.
  if (!(is_number_array(a) || mxIsChar(a)) || mxGetNumberOfElements(a) * mxGetElementSize(a) < 8)
    refuse(k, "must be a task number: a uint64 scalar (or another 8-byte number).");
  uint64_t word;
  std::memcpy(&word, mxGetData(a), sizeof word);
  return word;
}

std::vector<double> Args::doubles(size_t k) const {
  const mxArray* a = array(k);
  if (!is_number_array(a)) refuse(k, "must be a numeric array.");
  std::vector<double> out(mxGetNumberOfElements(a));
  if (mxIsDouble(a)) {
    // The copy is skipped when the array is empty, so a zero-length memcpy never runs.
    if (!out.empty()) std::memcpy(out.data(), mxGetPr(a), out.size() * sizeof(double));
  } else {
    for (size_t i = 0; i < out.size(); ++i) out[i] = element(a, i);
  }
  return out;
}

std::vector<unsigned char> Args::flags(size_t k) const {
  const mxArray* a = array(k);
  if (!is_number_array(a)) refuse(k, "must be a logical array.");
  std::vector<unsigned char> out(mxGetNumberOfElements(a));
  for (size_t i = 0; i < out.size(); ++i) out[i] = element(a, i) != 0.0 ? 1 : 0;
  return out;
}

std::vector<std::array<double, 3>> Args::rows_of_three(size_t k) const {
  const mxArray* a = array(k);
  if (!is_number_array(a)) refuse(k, "must be an n-by-3 numeric matrix.");
  // An empty input returns no rows before its shape is checked.
  if (mxIsEmpty(a)) return {};
  const size_t m = mxGetM(a);
  if (mxGetNumberOfDimensions(a) > 2 || mxGetN(a) < 3) refuse(k, "must be an n-by-3 numeric matrix.");
  std::vector<std::array<double, 3>> rows(m);
  for (size_t i = 0; i < m; ++i)
    for (size_t c = 0; c < 3; ++c) rows[i][c] = element(a, i + c * m);
  return rows;
}

}  // namespace stimgate
