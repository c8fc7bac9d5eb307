// The stimulus handlers' converters from MATLAB arrays to the stimulus
// library's value types, and of colours back to MATLAB rows. A refusal is a
// MATLAB error with the converter's fixed text (an ArgumentError), except
// the two texts of the row converter, which the engine's errors carry.
#pragma once

#include "MxArray.h"
#include "mex.h"

#include "Color.h"
#include "Rect.h"

#include <cstddef>

namespace stimgate {

// A colour of at least 3 elements, double or uint8, with alpha 0: doubles
// are truncated and cut to their low 8 bits.
Color color_of(const mxArray* a);

// A colour that a script may leave out: "none" when any of its three
// elements is NaN or negative.
struct OptionalColor {
  Color color;
  bool none = false;
};

// Edge colour from elements 1-3 and face colour from 4-6 of a double
// vector; with fewer than 6 elements the face colour is none.
struct EdgeFace {
  OptionalColor edge, face;
};
EdgeFace edge_face_of(const mxArray* a);

// Row min(row, n - 1) of an n-by-3 double matrix.
OptionalColor row_color_of(const mxArray* a, size_t row);

// At least 2 (point, size) or 4 (rect) elements of int32 or double;
// doubles truncated toward zero.
Point point_of(const mxArray* a);
Rect rect_of(const mxArray* a);
Size size_of(const mxArray* a);

// A 1-by-3 double [red green blue] / 255.
MxArray color_out(Color c);

}  // namespace stimgate
