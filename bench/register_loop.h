/// \file register_loop.h
/// The sweep's inner loop with everything in registers: the machine's own limit for it, on one core.
#pragma once

#if defined(__AVX512F__)
const int ProbeVectorBytes = 64;
const char* const ProbeIsa = "AVX-512";
#elif defined(__AVX2__)
const int ProbeVectorBytes = 32;
const char* const ProbeIsa = "AVX2";
#else
const int ProbeVectorBytes = 16;
const char* const ProbeIsa = "SSE2";
#endif
typedef int ProbeLanes __attribute__((vector_size(ProbeVectorBytes)));
const int ProbeLaneCount = ProbeVectorBytes / 4;
// The sweep's tile: rows by vectors held in registers.
const int ProbeRows = ProbeVectorBytes == 64 ? 6 : 4;
const int ProbeVectors = ProbeVectorBytes == 64 ? 4 : 3;

/// Runs the loop for the given number of steps and returns the relaxations done. Each step adds a
/// per-row scalar to ProbeVectors pivot vectors and takes the minimum with ProbeRows x ProbeVectors
/// accumulators: no loads, no stores.
inline double RunRegisterLoop(long steps, int seed) {
  ProbeLanes Held[ProbeRows][ProbeVectors];
  ProbeLanes Onward[ProbeVectors];
  int Through[ProbeRows];
  for (int r = 0; r < ProbeRows; r++) {
    Through[r] = seed + r;
    for (int v = 0; v < ProbeVectors; v++) Held[r][v] = ProbeLanes{} + (1000000 + r * ProbeVectors + v);
  }
  for (int v = 0; v < ProbeVectors; v++) Onward[v] = ProbeLanes{} + (seed * v);
  for (long s = 0; s < steps; s++) {
#pragma GCC unroll 16
    for (int r = 0; r < ProbeRows; r++)
#pragma GCC unroll 16
      for (int v = 0; v < ProbeVectors; v++) {
        const ProbeLanes Sum = Through[r] + Onward[v];
        Held[r][v] = Sum < Held[r][v] ? Sum : Held[r][v];
      }
    // The compiler may not hoist the work out of the loop: the inputs count as changed.
#pragma GCC unroll 16
    for (int v = 0; v < ProbeVectors; v++) asm volatile("" : "+v"(Onward[v]));
  }
  int Sink = 0;
  for (int r = 0; r < ProbeRows; r++)
    for (int v = 0; v < ProbeVectors; v++)
      for (int l = 0; l < ProbeLaneCount; l++) Sink ^= Held[r][v][l];
  asm volatile("" : : "r"(Sink));
  return static_cast<double>(steps) * ProbeRows * ProbeVectors * ProbeLaneCount;
}
