/// \file register_loop.cpp
/// The register-resident loop of register_loop.h, in the tile shape of the kernel variant that this
/// file's target flags give.
#include "register_loop.h"

#include "kernel_variants.h"

namespace {

constexpr TileShape Shape = ShapeOf(KernelVariant::FLOYD_TARGET_VARIANT);
typedef int ProbeLanes __attribute__((vector_size(Shape.VectorBytes)));
const int ProbeLaneCount = Shape.VectorBytes / 4;
const int ProbeRows = Shape.TileRows;
const int ProbeVectors = Shape.TileVectors;

}  // namespace

RegisterLoopShape RegisterLoopShapeHere() {
  return {KernelVariantName(KernelVariant::FLOYD_TARGET_VARIANT), Shape.VectorBytes * 8, ProbeRows, ProbeVectors,
          ProbeRows * ProbeVectors * ProbeLaneCount};
}

double RunRegisterLoop(long steps, int seed) {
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
