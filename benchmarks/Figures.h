// What the benchmarks print their figures with: the performance counter in
// seconds and percentiles of a sample.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

inline double Seconds() {
  static const double frequency = [] {
    LARGE_INTEGER q;
    QueryPerformanceFrequency(&q);
    return double(q.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) / frequency;
}

// p from 0 (the smallest) to 1 (the largest); the sample must not be empty.
inline double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}
