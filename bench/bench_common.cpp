/// \file bench_common.cpp
/// Checksums, peak memory and medians for the benchmarks.
#include "bench_common.h"

#include <sys/resource.h>

#include <algorithm>
#include <vector>

// Stateless helpers that reduce a run to single figures; the hash depends on entry order as well
// as values.
uint64_t MatrixChecksum(const int* matrix, int n) {
  uint64_t Hash = 1469598103934665603ull;
  for (long long e = 0; e < static_cast<long long>(n) * n; e++) {
    Hash ^= static_cast<uint32_t>(matrix[e]);
    Hash *= 1099511628211ull;
  }
  return Hash;
}

long long PeakResidentBytes() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  // Linux reports ru_maxrss in kibibytes.
  return static_cast<long long>(Usage.ru_maxrss) * 1024;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t Middle = values.size() / 2;
  // Needs at least one value; with four, Middle is 2 and entries 1 and 2 are averaged.
  return values.size() % 2 ? values[Middle] : (values[Middle - 1] + values[Middle]) / 2;
}
