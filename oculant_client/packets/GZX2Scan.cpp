/*
 * Hand-made scanf conversions over one payload, whose text ends at its size or at its first zero
 * byte. Each conversion skips blanks, then reads one of three kinds of value: an integer clamped
 * into its type's range, an unsigned value negated modulo 2^32, or a floating value through
 * std::from_chars with strtod's sign and hexadecimal rules. Scan chains conversions separated by
 * single commas and then takes one delimiter character, counting as sscanf would. The cursor
 * position carries over from call to call, so successive scans read successive fields.
 */
#include "GZX2Scan.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace gzx2 {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A number beyond the type's range is held at the range's end.
constexpr uint64_t kMagnitudeCap = uint64_t(1) << 40;

// Where a numeral that did not fit lies: far above 1 (it overflowed) or far
// below (it underflowed). Judged from the position of its first significant
// digit and its exponent, which is all that matters at those extremes.
bool OverflowedRatherThanUnderflowed(const char* p, const char* end, bool hex) {
  // lead ends as the number of digits before the point, counted from the first significant one, or
  // as minus the zeros between the point and the first significant digit: "123.4e5" gives 3 + 5 =
  // 8 (overflow) and "0.001e-400" gives -2 - 400 = -402 (underflow).
  int64_t lead = 0;
  bool significant = false, afterPoint = false;
  for (; p < end; ++p) {
    const char c = *p;
    if (c == '.') {
      afterPoint = true;
      continue;
    }
    if (!(hex ? IsHexDigit(c) : IsDigit(c))) break;
    if (!significant && c != '0') {
      significant = true;
      lead = afterPoint ? lead : 1;
    } else if (significant && !afterPoint) {
      ++lead;
    } else if (!significant && afterPoint) {
      --lead;
    }
  }
  int64_t exponent = 0;
  if (p < end && (hex ? (*p == 'p' || *p == 'P') : (*p == 'e' || *p == 'E'))) {
    ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // Growth stops at a million, which is enough to decide the sum's sign without overflowing
    // int64.
    for (; p < end && IsDigit(*p); ++p)
      if (exponent < 1000000) exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
  }
  return (hex ? lead * 4 : lead) + exponent > 0;
}

}  // namespace

ScanCursor::ScanCursor(const char* begin, size_t size) : begin_(begin), end_(begin), at_(begin) {
  const void* zero = size ? std::memchr(begin, 0, size) : nullptr;
  end_ = zero ? static_cast<const char*>(zero) : begin + size;
}

bool ScanCursor::SkipBlanks() {
  while (at_ < end_ && IsBlank(*at_)) ++at_;
  return at_ < end_;
}

ScanCursor::Conversion ScanCursor::Integer(int64_t low, int64_t high, int64_t* out) {
  // A sign with no digit straight after it is a mismatch, and the cursor stays past the sign.
  if (!SkipBlanks()) return Conversion::Ended;
  bool negative = false;
  if (*at_ == '+' || *at_ == '-') negative = *at_++ == '-';
  if (at_ == end_ || !IsDigit(*at_)) return Conversion::Mismatch;
  uint64_t magnitude = 0;
  // Digits past 2^40 are still consumed but no longer added, so the value stays well inside int64
  // and then clamps: "99999999999" read as int32 gives 2147483647.
  for (; at_ < end_ && IsDigit(*at_); ++at_)
    if (magnitude < kMagnitudeCap) magnitude = magnitude * 10 + static_cast<uint64_t>(*at_ - '0');
  const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  *out = value < low ? low : (value > high ? high : value);
  return Conversion::Stored;
}

// "%u" takes a sign too: a minus negates modulo 2^32, as strtoul does.
ScanCursor::Conversion ScanCursor::UnsignedInteger(uint32_t* out) {
  if (!SkipBlanks()) return Conversion::Ended;
  bool negative = false;
  if (*at_ == '+' || *at_ == '-') negative = *at_++ == '-';
  if (at_ == end_ || !IsDigit(*at_)) return Conversion::Mismatch;
  uint64_t magnitude = 0;
  for (; at_ < end_ && IsDigit(*at_); ++at_)
    if (magnitude < kMagnitudeCap) magnitude = magnitude * 10 + static_cast<uint64_t>(*at_ - '0');
  // A magnitude too large for 32 bits gives the maximum whatever its sign, so "-5000000000" gives
  // 4294967295, as does "-1".
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  if (magnitude > kMax)
    *out = static_cast<uint32_t>(kMax);
  else
    *out = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(magnitude)) : static_cast<uint32_t>(magnitude);
  return Conversion::Stored;
}

namespace {

// strtod's and strtof's numeral at `at` (blanks already skipped); false when
// there is none.
template <typename T>
bool ConvertFloating(const char*& at, const char* end, T* out) {
  bool negative = false;
  if (*at == '+' || *at == '-') negative = *at++ == '-';
  // from_chars accepts a leading '-' itself, so a second sign is refused here.
  if (at == end || *at == '+' || *at == '-') return false;
  const char* digits = at;
  // Without a hex digit after it, "0x" is read in the general format as 0, and the cursor stops at
  // the 'x'.
  auto format = std::chars_format::general;
  // strtod's hexadecimal form: "0x" and at least one hex digit, maybe after the point.
  if (end - at >= 3 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X') &&
      (IsHexDigit(at[2]) || (at[2] == '.' && end - at >= 4 && IsHexDigit(at[3])))) {
    digits = at + 2;
    format = std::chars_format::hex;
  }
  T value{};
  const std::from_chars_result r = std::from_chars(digits, end, value, format);
  if (r.ec == std::errc::invalid_argument) return false;
  // On overflow or underflow the value becomes infinity or zero, with the sign applied afterwards,
  // so "-1e999" gives minus infinity and "1e-999" gives 0.
  if (r.ec == std::errc::result_out_of_range)
    value = OverflowedRatherThanUnderflowed(digits, r.ptr, format == std::chars_format::hex)
                ? std::numeric_limits<T>::infinity()
                : T(0);
  at = r.ptr;
  *out = negative ? -value : value;
  return true;
}

}  // namespace

ScanCursor::Conversion ScanCursor::Floating(double* out) {
  if (!SkipBlanks()) return Conversion::Ended;
  const char* before = at_;
  if (ConvertFloating(at_, end_, out)) return Conversion::Stored;
  // On a mismatch the cursor goes back to just past the blanks, so a sign it took is given back.
  at_ = before;
  return Conversion::Mismatch;
}

ScanCursor::Conversion ScanCursor::Floating(float* out) {
  if (!SkipBlanks()) return Conversion::Ended;
  const char* before = at_;
  if (ConvertFloating(at_, end_, out)) return Conversion::Stored;
  at_ = before;
  return Conversion::Mismatch;
}

template <typename T, typename Convert>
int ScanCursor::Scan(T* values, int count, char* delimiter, Convert convert) {
  // With count 3, "1,2,3;" stores 1, 2 and 3, sets the delimiter to ';' and returns 4; "1,x"
  // returns 1; blanks alone return -1.
  int stored = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      // The comma must follow the value directly: a blank before it ends the scan.
      if (at_ == end_ || *at_ != ',') return stored;
      ++at_;
    }
    const Conversion c = convert(&values[i]);
    if (c == Conversion::Ended) return stored == 0 ? -1 : stored;
    if (c == Conversion::Mismatch) return stored;
    ++stored;
  }
  // When the text ends after the last value, no delimiter is stored and the result falls one short
  // of count + 1.
  if (at_ == end_) return stored;
  *delimiter = *at_++;
  return stored + 1;
}

int ScanCursor::ScanInts(int32_t* values, int count, char* delimiter) {
  return Scan(values, count, delimiter, [this](int32_t* v) {
    int64_t wide = 0;
    const Conversion c = Integer(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), &wide);
    if (c == Conversion::Stored) *v = static_cast<int32_t>(wide);
    return c;
  });
}

int ScanCursor::ScanShort(int16_t* value, char* delimiter) {
  return Scan(value, 1, delimiter, [this](int16_t* v) {
    int64_t wide = 0;
    const Conversion c = Integer(std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), &wide);
    if (c == Conversion::Stored) *v = static_cast<int16_t>(wide);
    return c;
  });
}

int ScanCursor::ScanUnsigned(uint32_t* value, char* delimiter) {
  return Scan(value, 1, delimiter, [this](uint32_t* v) { return UnsignedInteger(v); });
}

int ScanCursor::ScanDoubles(double* values, int count, char* delimiter) {
  return Scan(values, count, delimiter, [this](double* v) { return Floating(v); });
}

int ScanCursor::ScanFloats(float* values, int count, char* delimiter) {
  return Scan(values, count, delimiter, [this](float* v) { return Floating(v); });
}

bool ScanCursor::MovePast(const char* from, char c) {
  // from must lie within the text, its end included; the search stops at end_, so a character
  // after a zero byte is never found.
  if (from < begin_ || from > end_) return false;
  const void* found = std::memchr(from, c, static_cast<size_t>(end_ - from));
  if (!found) return false;
  at_ = static_cast<const char*>(found) + 1;
  return true;
}

}  // namespace gzx2
