#include "MexArgs.h"

#include <cmath>
#include <limits>

namespace stimgate {

CStringEx text_of(const mxArray* array) {
  if (!array || !mxIsChar(array)) return CStringEx();
  char* text = mxArrayToString(array);
  if (!text) return CStringEx();
  CStringEx out{std::string(text)};
  mxFree(text);
  return out;
}

int32_t truncate_to_int32(double value) {
  constexpr int32_t kNone = std::numeric_limits<int32_t>::min();
  // The range test is written so that NaN fails it.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return kNone;
  return static_cast<int32_t>(value);
}

uint64_t truncate_to_uint64(double value) {
  constexpr uint64_t kNone = uint64_t(1) << 63;
  if (!std::isfinite(value)) return kNone;
  constexpr double kTwo64 = 18446744073709551616.0;
  const double magnitude = std::fmod(std::trunc(std::fabs(value)), kTwo64);  // exact for doubles
  const uint64_t low = static_cast<uint64_t>(magnitude);
  return value < 0 ? uint64_t(0) - low : low;
}

int32_t function_index(const mxArray* array) {
  if (!array || mxIsEmpty(array) || !(mxIsNumeric(array) || mxIsLogical(array) || mxIsChar(array)))
    return std::numeric_limits<int32_t>::min();
  return truncate_to_int32(mxGetScalar(array));
}

}  // namespace stimgate
