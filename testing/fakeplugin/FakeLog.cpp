/*
 * Keeps a fake output task's timed entries in the order they were recorded, and turns them into
 * one numeric matrix for the task's property.
 */
#include "FakeLog.h"

#include <windows.h>

#include <algorithm>
#include <limits>

double FakeLog::now()
{
    LARGE_INTEGER count, freq;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&freq);
    return static_cast<double>(count.QuadPart) / static_cast<double>(freq.QuadPart);
}

void FakeLog::record(Kind kind, std::vector<double> values)
{
    entries_.push_back(Entry{now(), kind, std::move(values)});
}

Property FakeLog::property() const
{
    size_t width = 0;
    for (const Entry& e : entries_)
        width = std::max(width, e.values.size());
    const size_t rows = entries_.size();
    const size_t cols = 2 + width;
    std::vector<double> numbers(rows * cols, std::numeric_limits<double>::quiet_NaN());
    // Column after column, as MATLAB stores a matrix.
    for (size_t r = 0; r < rows; ++r) {
        const Entry& e = entries_[r];
        numbers[r] = e.time;
        numbers[rows + r] = e.kind;
        // Example: entries with 0 and 3 values give rows 2 and cols 5. The second entry's first
        // value lands at index (2+0)*2+1 = 5, and any cell an entry lacks stays NaN.
        for (size_t v = 0; v < e.values.size(); ++v)
            numbers[(2 + v) * rows + r] = e.values[v];
    }
    return Property(CStringEx("FakeLog"), numbers, rows, cols);
}
