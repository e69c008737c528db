/// \file kernel_choice.cpp
/// The relaxation kernel's variants this binary holds, the choice among them by the processor, and
/// the kernel functions of paths.h, which run the chosen variant.
#include "kernel_variants.h"
#include "paths.h"

namespace {

struct BuiltKernel {
  KernelVariant Variant;
  const RelaxKernel* Kernel;
};

// Widest first. FLOYD_KERNEL_DISPATCH: the build compiled relax_kernel.cpp once per x86-64 variant,
// each with the instructions ProcessorRuns checks for; otherwise once, for the compiler's target.
#if defined(FLOYD_KERNEL_DISPATCH)
const BuiltKernel BuiltKernels[] = {{KernelVariant::Avx512, &Avx512Kernel},
                                    {KernelVariant::Avx2, &Avx2Kernel},
                                    {KernelVariant::Baseline, &BaselineKernel}};
#else
const BuiltKernel BuiltKernels[] = {{KernelVariant::FLOYD_TARGET_VARIANT, &FLOYD_KERNEL_TABLE(FLOYD_TARGET_VARIANT)}};
#endif

KernelVariant ChooseVariant() {
  for (const BuiltKernel& Built : BuiltKernels)
    if (ProcessorRuns(Built.Variant)) return Built.Variant;
  // The compiler's own target: the processor that runs the binary at all runs it.
  return BuiltKernels[sizeof BuiltKernels / sizeof BuiltKernels[0] - 1].Variant;
}

const RelaxKernel& ChosenKernel() {
  static const RelaxKernel& Chosen = *KernelOfVariant(ChosenKernelVariant());
  return Chosen;
}

}  // namespace

const char* KernelVariantName(KernelVariant variant) {
  switch (variant) {
    case KernelVariant::Avx512: return "avx512";
    case KernelVariant::Avx2: return "avx2";
    default: return "baseline";
  }
}

const RelaxKernel* KernelOfVariant(KernelVariant variant) {
  for (const BuiltKernel& Built : BuiltKernels)
    if (Built.Variant == variant) return Built.Kernel;
  return nullptr;
}

KernelVariant ChosenKernelVariant() {
  static const KernelVariant Chosen = ChooseVariant();
  return Chosen;
}

void HoldLengths(int* entries, long long count) { ChosenKernel().HoldLengths(entries, count); }

void StoreLengths(int* entries, long long count) { ChosenKernel().StoreLengths(entries, count); }

long long PivotCopiesEntries(int n, int copies) { return ChosenKernel().PivotCopiesEntries(n, copies); }

void StorePivotCopy(const int* pivotRow, int n, int slot, int copies, int* pivotCopies) {
  ChosenKernel().StorePivotCopy(pivotRow, n, slot, copies, pivotCopies);
}

void RelaxRowsThroughPivots(int* rows, int n, int rowCount, int k, int stepCount, const int* pivotCopies,
                            int copies, int firstSlot) {
  ChosenKernel().RelaxRowsThroughPivots(rows, n, rowCount, k, stepCount, pivotCopies, copies, firstSlot);
}

void BringPivotRowsUp(int* rows, int n, int count, int k, int* pivotCopies, int copies, int firstSlot) {
  ChosenKernel().BringPivotRowsUp(rows, n, count, k, pivotCopies, copies, firstSlot);
}

void FinishPivotRows(int* rows, int n, int count, int k, const int* pivotCopies, int copies, int firstSlot) {
  ChosenKernel().FinishPivotRows(rows, n, count, k, pivotCopies, copies, firstSlot);
}
