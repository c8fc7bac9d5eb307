// The scanf conversions that the GZX2 records are defined by ("%d", "%u",
// "%hd", "%lf", "%f"), done by hand over the bytes of one payload. The C
// library's sscanf would need a terminated copy, leaves out-of-range numbers
// undefined and follows the process locale's decimal point; this scanner
// never looks past the bytes it is given, gives every input one defined
// result and reads the same on every platform and in every locale.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gzx2 {

class ScanCursor {
 public:
  // The text ends at `size` bytes or at the first zero byte, whichever comes
  // first, as it would for sscanf over a terminated copy.
  ScanCursor(const char* begin, size_t size);

  size_t offset() const { return static_cast<size_t>(at_ - begin_); }
  // Bytes of text left before its end.
  size_t left() const { return static_cast<size_t>(end_ - at_); }
  const char* position() const { return at_; }

  // Like sscanf(text, form, values..., &delimiter): the number of
  // conversions stored, -1 when the text ended before the first one. `count`
  // values are read, separated by one literal ',', then one character.
  // Values that were converted are stored even when a later one fails.
  int ScanInts(int32_t* values, int count, char* delimiter);              // "%d%c"
  int ScanUnsigned(uint32_t* value, char* delimiter);                     // "%u%c"
  int ScanShort(int16_t* value, char* delimiter);                         // "%hd%c"
  int ScanDoubles(double* values, int count, char* delimiter);            // "%lf%c"
  int ScanFloats(float* values, int count, char* delimiter);              // "%f,%f...%c"

  // Moves just past the first `c` at or after `from` (a position of this
  // text); false, without moving, when there is none before the end.
  bool MovePast(const char* from, char c);

 private:
  enum class Conversion { Stored, Mismatch, Ended };
  template <typename T, typename Convert>
  int Scan(T* values, int count, char* delimiter, Convert convert);
  Conversion Integer(int64_t low, int64_t high, int64_t* out);
  Conversion UnsignedInteger(uint32_t* out);
  Conversion Floating(double* out);
  Conversion Floating(float* out);
  bool SkipBlanks();

  const char* begin_;
  const char* end_;
  const char* at_;
};

}  // namespace gzx2
