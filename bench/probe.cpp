/// \file probe.cpp
/// The machine's own limit for the sweep's loop, on one core: the widest integer vectors the
/// build targets, the rate of a register-resident add-and-minimum loop of the sweep's tile shape
/// (no loads or stores at all), and the memory bandwidth for reading and for copying. One JSON line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__AVX512F__)
const int VectorBytes = 64;
const char* const Isa = "AVX-512";
#elif defined(__AVX2__)
const int VectorBytes = 32;
const char* const Isa = "AVX2";
#else
const int VectorBytes = 16;
const char* const Isa = "SSE2";
#endif
typedef int Lanes __attribute__((vector_size(VectorBytes)));
const int LaneCount = VectorBytes / 4;
const int Rows = VectorBytes == 64 ? 6 : 4;
const int Vectors = VectorBytes == 64 ? 4 : 3;

static double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Rows x Vectors accumulators, each step adds a per-row scalar to Vectors pivot vectors and takes
// the minimum: the sweep's inner loop with everything in registers.
static double RegisterRate(int seed) {
  const long Steps = 20000000;
  Lanes Held[Rows][Vectors];
  Lanes Onward[Vectors];
  int Through[Rows];
  for (int r = 0; r < Rows; r++) {
    Through[r] = seed + r;
    for (int v = 0; v < Vectors; v++) Held[r][v] = Lanes{} + (1000000 + r * Vectors + v);
  }
  for (int v = 0; v < Vectors; v++) Onward[v] = Lanes{} + (seed * v);
  const auto Start = std::chrono::steady_clock::now();
  for (long s = 0; s < Steps; s++) {
#pragma GCC unroll 16
    for (int r = 0; r < Rows; r++)
#pragma GCC unroll 16
      for (int v = 0; v < Vectors; v++) {
        const Lanes Sum = Through[r] + Onward[v];
        Held[r][v] = Sum < Held[r][v] ? Sum : Held[r][v];
      }
    // The compiler may not hoist the work out of the loop: the inputs count as changed.
#pragma GCC unroll 16
    for (int v = 0; v < Vectors; v++) asm volatile("" : "+v"(Onward[v]));
  }
  const double Elapsed = Seconds(Start);
  int Sink = 0;
  for (int r = 0; r < Rows; r++)
    for (int v = 0; v < Vectors; v++)
      for (int l = 0; l < LaneCount; l++) Sink ^= Held[r][v][l];
  asm volatile("" : : "r"(Sink));
  return static_cast<double>(Steps) * Rows * Vectors * LaneCount / Elapsed;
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
  printf("{\"isa\": \"%s\", \"vector_bits\": %d, \"tile\": \"%dx%d\", \"register_relax_per_s\": %.4e, "
         "\"read_bytes_per_s\": %.4e, \"copy_bytes_per_s\": %.4e}\n",
         Isa, VectorBytes * 8, Rows, Vectors, Best, ReadRate, CopyRate);
  return 0;
}
