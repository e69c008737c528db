/// \file bench_common.h
/// What the benchmarks share: the graph they all work on and the literal sweep.
#pragma once

#include <cstdint>

/// Fills matrix (n*n) with the generator's kind of random graph, the same for the same seed.
void FillBenchGraph(int* matrix, int n, unsigned seed);

/// The sweep written literally over one block holding all n rows: the form before the fast one.
void LiteralSweep(int* matrix, int n);

/// A checksum of n*n entries, to compare results across runs and programs.
uint64_t MatrixChecksum(const int* matrix, int n);

/// Peak resident memory of this process in bytes.
long long PeakResidentBytes();
