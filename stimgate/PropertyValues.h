// The value of index 6 as each id of the list sees it: id i takes element i
// of a vector (or the last one when the vector is shorter), row min(i, n-1)
// of an n-by-2 matrix, or that row of an n-by-3 colour matrix. The value is
// read when the first object needs it, so a name that no object of the list
// takes never looks at it; an empty value raises the property's own text.
#pragma once

#include "MexArgs.h"
#include "StimulusConverters.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace stimgate {

class PropertyValue {
 public:
  // Input k of the handler's inputs.
  PropertyValue(const Args& in, size_t k) : in_(in), k_(k) {}

  // The id's element of a numeric or logical vector.
  double number(size_t id_position, const char* empty_text) const;
  bool flag(size_t id_position, const char* empty_text) const;
  // The id's row of an n-by-2 numeric matrix.
  std::pair<double, double> row(size_t id_position, const char* empty_text, const char* shape_text) const;
  // The id's row of an n-by-3 colour matrix.
  OptionalColor color(size_t id_position) const;

  // Every element of a numeric vector, the same for every id.
  const std::vector<double>& all(const char* empty_text) const;
  // The same, empty or not.
  const std::vector<double>& numbers() const;
  // The first element of a number, the same for every id.
  double scalar() const { return in_.number(k_); }
  const mxArray* array() const { return in_.array(k_); }

 private:
  const Args& in_;
  size_t k_;
  mutable std::optional<std::vector<double>> elements_;
};

}  // namespace stimgate
