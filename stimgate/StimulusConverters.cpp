/*
 * Converts MATLAB arrays into the stimulus library's colours, points, rects and sizes, and colours
 * back into MATLAB rows. Element readers copy element k out of a double or int32 array.
 * optional_color applies the none rule and the key-colour shift to three elements taken at a
 * stride, so one routine reads a vector (stride 1) or a matrix row (stride n). coordinates checks
 * count and class and truncates doubles, either signed or as unsigned 32-bit. Each converter
 * validates its input before reading it.
 */
#include "StimulusConverters.h"

#include "GdiGraphic.h"
#include "MexArgs.h"
#include "pictor_error.h"

#include <cstring>

namespace stimgate {

namespace {

// The caller has already checked that the array is double and holds element k.
double double_at(const mxArray* a, size_t k) {
  double v;
  std::memcpy(&v, static_cast<const double*>(mxGetData(a)) + k, sizeof v);
  return v;
}

int32_t int32_at(const mxArray* a, size_t k) {
  int32_t v;
  std::memcpy(&v, static_cast<const int32_t*>(mxGetData(a)) + k, sizeof v);
  return v;
}

// Keeps the low 8 bits of the truncated value, so 300 gives 44 and 255.9 gives 255.
uint8_t low_byte(double v) { return uint8_t(truncate_to_uint64(v)); }

bool is_real_double(const mxArray* a) { return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a); }
bool is_real_int32(const mxArray* a) { return mxIsInt32(a) && !mxIsComplex(a); }

// A drawn colour never equals the key colour, which would make it
// transparent by accident: its blue is lowered by one.
Color shifted(Color c) {
  if (c.value() == kGdiKeyColor) c.b -= 1;
  return c;
}

// Three elements from k on, with the none rule and the key shift.
OptionalColor optional_color(const mxArray* a, size_t first, size_t stride) {
  OptionalColor out;
  double v[3];
  // Element i is at first + i*stride. For row r of an n-by-3 matrix, stored column-major, that is
  // r, r+n and r+2n.
  for (size_t i = 0; i < 3; ++i) v[i] = double_at(a, first + i * stride);
  // e != e catches NaN. Any one NaN or negative element makes the whole colour none, and it is
  // returned as Color(0).
  for (double e : v) out.none = out.none || e != e || e < 0;
  if (out.none) {
    out.color = Color(0u);
    return out;
  }
  out.color = shifted(Color(0, low_byte(v[0]), low_byte(v[1]), low_byte(v[2])));
  return out;
}

// The int32 or double elements of a point, size or rect.
template <size_t N>
void coordinates(const mxArray* a, const char* count_text, const char* class_text, int64_t (&out)[N],
                 bool unsigned_values) {
  if (mxGetNumberOfElements(a) < N) throw ArgumentError(count_text);
  const bool is_double = is_real_double(a);
  if (!is_double && !is_real_int32(a)) throw ArgumentError(class_text);
  // int32 input is taken unchanged whatever unsigned_values says. Unsigned doubles keep the low 32
  // bits of the truncated value before widening.
  for (size_t k = 0; k < N; ++k) {
    if (!is_double)
      out[k] = int32_at(a, k);
    else if (unsigned_values)
      out[k] = int64_t(uint32_t(truncate_to_uint64(double_at(a, k))));
    else
      out[k] = truncate_to_int32(double_at(a, k));
  }
}

}  // namespace

Color color_of(const mxArray* a) {
  if (mxGetNumberOfElements(a) < 3) throw ArgumentError("Color must be a 3-element vector.");
  // uint8 elements are used unscaled as 0 to 255 with no key shift, which is the same result as
  // doubles of those values.
  if (mxIsUint8(a)) {
    const uint8_t* p = static_cast<const uint8_t*>(mxGetData(a));
    return Color(0, p[0], p[1], p[2]);
  }
  if (!is_real_double(a)) throw ArgumentError("[r g b] must be uint8 or double.");
  return Color(0, low_byte(double_at(a, 0)), low_byte(double_at(a, 1)), low_byte(double_at(a, 2)));
}

EdgeFace edge_face_of(const mxArray* a) {
  if (!is_real_double(a)) throw ArgumentError("[r g b] must be double.");
  const size_t n = mxGetNumberOfElements(a);
  if (n < 3) throw ArgumentError("Edgecolor must be a 3-element vector.");
  EdgeFace out;
  out.edge = optional_color(a, 0, 1);
  // Elements beyond the sixth are ignored.
  if (n >= 6) {
    out.face = optional_color(a, 3, 1);
  } else {
    out.face.none = true;
    out.face.color = Color(0u);
  }
  return out;
}

OptionalColor row_color_of(const mxArray* a, size_t row) {
  if (!is_real_double(a)) throw ArgumentError("[r g b] must be double.");
  const size_t rows = mxGetM(a);
  if (rows == 0 || mxIsEmpty(a)) throw pictor_error("Color cannot be empty.");
  if (mxGetNumberOfDimensions(a) != 2 || mxGetN(a) != 3) throw pictor_error("Color must be n-by-3.");
  // A row past the end reads the last row, so row 5 of a 3-by-3 matrix reads row 2. The stride of
  // rows steps across the columns.
  return optional_color(a, row < rows ? row : rows - 1, rows);
}

Point point_of(const mxArray* a) {
  int64_t v[2];
  coordinates(a, "Point must be a 2-element vector.", "[x y] must be int32.", v, false);
  return Point(int32_t(v[0]), int32_t(v[1]));
}

Rect rect_of(const mxArray* a) {
  int64_t v[4];
  coordinates(a, "Rect must be a 4-element vector.", "[left top right bottom] must be int32.", v, false);
  return Rect(int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3]));
}

Size size_of(const mxArray* a) {
  int64_t v[2];
  coordinates(a, "Size must be a 2-element vector.", "[w h] must be double.", v, true);
  return Size(uint32_t(v[0]), uint32_t(v[1]));
}

MxArray color_out(Color c) {
  MxArray row(mxCreateDoubleMatrix(1, 3, mxREAL));
  double* p = mxGetPr(row.get());
  // Each channel is scaled to 0 to 1, so 255 gives 1.0 and 128 gives about 0.502.
  p[0] = c.r / 255.0;
  p[1] = c.g / 255.0;
  p[2] = c.b / 255.0;
  return row;
}

}  // namespace stimgate
