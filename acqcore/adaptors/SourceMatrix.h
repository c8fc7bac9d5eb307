#pragma once

#include <cstddef>

#include "Property.h"

// A tracker task's Source value seen as the matrix a script passed: its
// numbers run column after column, and with k columns there are
// count / k rows (rounded down), so a short value never reads past its
// numbers.
class SourceMatrix
{
public:
    SourceMatrix(const Property& value, size_t columns)
        : numbers_(value.numbers), rows_(columns == 0 ? 0 : value.numbers.size() / columns)
    {
    }

    size_t rows() const { return rows_; }
    double at(size_t row, size_t column) const { return numbers_[row + column * rows_]; }

private:
    const std::vector<double>& numbers_;
    size_t rows_;
};
