/// \file kernel_variants.h
/// The relaxation kernel's variants, one per instruction set: their tile shapes, the processors
/// that run them, and the variant this process runs.
#pragma once

/// Instruction sets the kernel is compiled for. A default build holds every one its architecture
/// has (on x86-64 all three; elsewhere only Baseline) and each process runs the widest its
/// processor supports; a FLOYD_NATIVE build holds only the one its compiler's target gives.
enum class KernelVariant { Avx512, Avx2, Baseline };

/// What a tile of the kernel holds in registers: TileRows rows of TileVectors vectors of
/// VectorBytes each, beside the TileVectors pivot vectors of the current step and a register for
/// the sums. AVX-512 has 32 vector registers (24 + 4 + 1 used), AVX2 and SSE2 have 16 (12 + 2 + 1
/// for 6 x 2; with 4 x 3 the compilers keep an accumulator in memory, which bounds the loop).
/// ThroughWidth: entries each of a row's through-lengths fills where the tile reads it, the same
/// length in each. AVX2 and SSE2 keep a whole vector, which an addition takes straight from
/// memory, instead of a broadcast per row and step; AVX-512's additions broadcast one entry
/// themselves.
struct TileShape {
  int VectorBytes;
  int TileRows;
  int TileVectors;
  int ThroughWidth;
};

constexpr TileShape ShapeOf(KernelVariant variant) {
  switch (variant) {
    case KernelVariant::Avx512: return {64, 6, 4, 1};
    case KernelVariant::Avx2: return {32, 6, 2, 8};
    default: return {16, 6, 2, 4};
  }
}

/// The variant the compiler's own target flags give (-march=native, or one variant's flags).
#if defined(__AVX512F__)
#define FLOYD_TARGET_VARIANT Avx512
#elif defined(__AVX2__)
#define FLOYD_TARGET_VARIANT Avx2
#else
#define FLOYD_TARGET_VARIANT Baseline
#endif

/// Variant names as the benchmark and the tests print them.
const char* KernelVariantName(KernelVariant variant);

/// Whether the processor (and the operating system, which must save the wider registers) can run
/// the variant's instructions: those the build compiles the variant with (CMakeLists.txt).
inline bool ProcessorRuns(KernelVariant variant) {
#if defined(__x86_64__) || defined(__i386__)
  switch (variant) {
    case KernelVariant::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
             __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
    case KernelVariant::Avx2: return __builtin_cpu_supports("avx2");
    default: return true;
  }
#else
  return variant == KernelVariant::Baseline;
#endif
}

/// One variant of the functions declared in paths.h: the pivot copies' layout depends on the
/// tile shape, so a sweep uses all of one variant.
struct RelaxKernel {
  void (*HoldLengths)(int* entries, long long count);
  void (*StoreLengths)(int* entries, long long count);
  long long (*PivotCopiesEntries)(int n, int copies);
  void (*StorePivotCopy)(const int* pivotRow, int n, int slot, int copies, int* pivotCopies);
  void (*RelaxRowsThroughPivots)(int* rows, int n, int rowCount, int k, int stepCount, const int* pivotCopies,
                                 int copies, int firstSlot);
  void (*BringPivotRowsUp)(int* rows, int n, int count, int k, int* pivotCopies, int copies, int firstSlot);
  void (*FinishPivotRows)(int* rows, int n, int count, int k, const int* pivotCopies, int copies, int firstSlot);
};

/// Each variant's kernel is named after it; a build holds the ones it compiled relax_kernel.cpp as.
extern const RelaxKernel Avx512Kernel, Avx2Kernel, BaselineKernel;
#define FLOYD_KERNEL_TABLE(variant) FLOYD_KERNEL_TABLE_(variant)
#define FLOYD_KERNEL_TABLE_(variant) variant##Kernel

/// The variant's kernel, or nullptr when this binary does not hold it. For the tests, which run
/// every variant the processor supports; the program itself uses ChosenKernelVariant's.
const RelaxKernel* KernelOfVariant(KernelVariant variant);

/// The widest variant this binary holds that the processor runs, chosen at the first call.
KernelVariant ChosenKernelVariant();
