/// \file probe.cpp
/// The machine's own limit for the sweep's loop, on one core: the widest integer vectors the
/// build targets, the rate of a register-resident add-and-minimum loop of the sweep's tile shape
/// (no loads or stores at all; best of five), and the memory bandwidth for reading and for copying.
/// One JSON line. floyd_kernel_bench runs the same loop among the sweep's repetitions.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel_variants.h"
#include "register_loop.h"

// The widest vectors the build targets, for the bandwidth loops.
constexpr int VectorBytes = ShapeOf(KernelVariant::FLOYD_TARGET_VARIANT).VectorBytes;
typedef int Lanes __attribute__((vector_size(VectorBytes)));
const int LaneCount = VectorBytes / 4;

static double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

static double RegisterRate(int seed) {
  const auto Start = std::chrono::steady_clock::now();
  const double Relaxations = RunRegisterLoop(20000000, seed);
  return Relaxations / Seconds(Start);
}

// Bytes per second reading a large array (a minimum over it), and copying it (read plus write).
static void Bandwidth(double* readRate, double* copyRate) {
  const size_t Count = size_t(1) << 27;  // 512 MiB of ints
  std::vector<int> From(Count, 1), To(Count, 0);
  for (size_t e = 0; e < Count; e += 1024) From[e] = static_cast<int>(e);
  double BestRead = 0.0, BestCopy = 0.0;
  for (int Trial = 0; Trial < 3; Trial++) {
    auto Start = std::chrono::steady_clock::now();
    Lanes Least = Lanes{} + 0x7fffffff;
    for (size_t e = 0; e < Count; e += LaneCount) {
      Lanes Value;
      memcpy(&Value, &From[e], sizeof Value);
      Least = Value < Least ? Value : Least;
    }
    BestRead = std::max(BestRead, Count * 4.0 / Seconds(Start));
    int Sink = 0;
    for (int l = 0; l < LaneCount; l++) Sink ^= Least[l];
    asm volatile("" : : "r"(Sink));
    Start = std::chrono::steady_clock::now();
    memcpy(To.data(), From.data(), Count * 4);
    asm volatile("" : : "r"(To.data()) : "memory");
    BestCopy = std::max(BestCopy, Count * 8.0 / Seconds(Start));
  }
  *readRate = BestRead;
  *copyRate = BestCopy;
}

int main(int argc, char**) {
  double Best = 0.0;
  for (int Trial = 0; Trial < 5; Trial++) Best = std::max(Best, RegisterRate(argc + Trial));
  double ReadRate = 0.0, CopyRate = 0.0;
  Bandwidth(&ReadRate, &CopyRate);
  const RegisterLoopShape Shape = RegisterLoopShapeHere();
  printf("{\"isa\": \"%s\", \"vector_bits\": %d, \"tile\": \"%dx%d\", \"register_relax_per_s\": %.4e, "
         "\"read_bytes_per_s\": %.4e, \"copy_bytes_per_s\": %.4e}\n",
         Shape.Isa, Shape.VectorBits, Shape.Rows, Shape.Vectors, Best, ReadRate, CopyRate);
  return 0;
}
