/// \file bench_common.h
/// What the benchmarks share besides the tests' reference sweep and seeded graphs: checksums,
/// memory, medians.
#pragma once

#include <cstdint>
#include <vector>

/// A checksum of n*n entries, to compare results across runs and programs.
uint64_t MatrixChecksum(const int* matrix, int n);

/// Peak resident memory of this process in bytes.
long long PeakResidentBytes();

/// The median of the values (the mean of the middle two for an even count).
double Median(std::vector<double> values);
