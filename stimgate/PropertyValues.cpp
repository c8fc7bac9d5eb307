/*
 * Reads an index 6 value per id: numbers() converts the input once and keeps it in elements_, and
 * all, number, flag and row build on that copy. An empty value raises the caller's text. The id's
 * position is clamped to the last element or row, so a short value repeats its last entry.
 */
#include "PropertyValues.h"

#include "pictor_error.h"

namespace stimgate {

namespace {

// Requires n of at least 1, which callers ensure by rejecting empty values first; clamped(5, 3)
// gives 2.
size_t clamped(size_t i, size_t n) { return i < n ? i : n - 1; }

}  // namespace

const std::vector<double>& PropertyValue::numbers() const {
  if (!elements_) elements_ = in_.doubles(k_);
  return *elements_;
}

const std::vector<double>& PropertyValue::all(const char* empty_text) const {
  const std::vector<double>& v = numbers();
  if (v.empty()) throw pictor_error("%s", empty_text);
  return v;
}

double PropertyValue::number(size_t id_position, const char* empty_text) const {
  const std::vector<double>& v = all(empty_text);
  return v[clamped(id_position, v.size())];
}

bool PropertyValue::flag(size_t id_position, const char* empty_text) const {
  return number(id_position, empty_text) != 0.0;
}

std::pair<double, double> PropertyValue::row(size_t id_position, const char* empty_text,
                                             const char* shape_text) const {
  const mxArray* a = array();
  const std::vector<double>& v = numbers();
  if (v.empty()) throw pictor_error("%s", empty_text);
  const size_t rows = mxGetM(a);
  if (mxGetNumberOfDimensions(a) != 2 || mxGetN(a) != 2) throw pictor_error("%s", shape_text);
  const size_t r = clamped(id_position, rows);
  // Columns are stored one after the other, so in a 3-by-2 matrix the id at position 4 takes row
  // 2, that is v[2] and v[5].
  return {v[r], v[r + rows]};
}

OptionalColor PropertyValue::color(size_t id_position) const { return row_color_of(array(), id_position); }

}  // namespace stimgate
