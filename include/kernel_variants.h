/// \file kernel_variants.h
/// The relaxation kernel's variants: the tuned ones, one per instruction set, with their tile
/// shapes and the processors that run them; the reference variant; and the variant this process
/// runs.
#pragma once

/// Instruction sets the tuned kernel is compiled for, and Reference, the literal steps (src/paths/
/// reference_kernel.cpp). A default build holds every tuned variant its architecture has (on
/// x86-64 all three; elsewhere only Baseline, whose 16-byte vectors are the architecture's own);
/// a FLOYD_NATIVE build holds only the one its compiler's target gives. Every build holds
/// Reference.
enum class KernelVariant { Avx512, Avx2, Baseline, Reference };

/// What a tile of the tuned kernel holds in registers: TileRows rows of TileVectors vectors of
/// VectorBytes each, beside the TileVectors pivot vectors of the current step and a register for
/// the sums. AVX-512 has 32 vector registers (24 + 4 + 1 used), AVX2 and SSE2 have 16 (12 + 2 + 1
/// for 6 x 2; a wider tile leaves the compilers too few, and they keep an accumulator in memory).
/// ThroughWidth: entries each of a row's through-lengths fills where the tile reads it, the same
/// length in each. AVX2 and SSE2 keep a whole vector, which an addition takes straight from
/// memory, so that no row and step needs a broadcast of its own; AVX-512's additions broadcast
/// one entry themselves.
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

/// The tuned variant the compiler's own target flags give (-march=native, or one variant's flags).
#if defined(__AVX512F__)
#define FLOYD_TARGET_VARIANT Avx512
#elif defined(__AVX2__)
#define FLOYD_TARGET_VARIANT Avx2
#else
#define FLOYD_TARGET_VARIANT Baseline
#endif

/// Variant names as FLOYD_KERNEL takes them and the benchmark and the tests print them.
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
  return variant == KernelVariant::Baseline || variant == KernelVariant::Reference;
#endif
}

/// One variant of the functions declared in paths.h: the pivot copies' layout, and for the
/// reference the held form too, are the variant's own, so a rank's sweep uses all of one variant.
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

/// Each tuned variant's table is defined in src/paths/kernel_table.cpp, which the build compiles
/// once per variant it holds; the reference's in src/paths/reference_kernel.cpp.
extern const RelaxKernel Avx512Kernel, Avx2Kernel, BaselineKernel, ReferenceKernel;

/// The variant's kernel, or nullptr when this binary does not hold it. For the tests, which run
/// every variant the processor supports; the program itself uses ChosenKernel.
const RelaxKernel* KernelOfVariant(KernelVariant variant);

/// The variant this process runs, chosen at the first call: the one the environment variable
/// FLOYD_KERNEL names when this binary holds it and the processor runs it, and otherwise the
/// widest tuned variant that the processor runs (KernelChosenOnEveryRank, paths.h, refuses a
/// name that cannot be run).
KernelVariant ChosenKernelVariant();
const RelaxKernel& ChosenKernel();
