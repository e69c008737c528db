/// \file kernel_choice.cpp
/// The relaxation kernel's variants this binary holds, the choice among them by FLOYD_KERNEL or
/// by the processor, and the kernel functions of paths.h, which run the chosen variant.
#include "kernel_variants.h"

#include "common.h"
#include "paths.h"

#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct BuiltKernel {
  KernelVariant Variant;
  const RelaxKernel* Kernel;
};

// The tuned variants this binary holds, widest first. FLOYD_KERNEL_DISPATCH: the build compiled
// the tuned kernel once per x86-64 variant, each with the instructions ProcessorRuns checks for;
// otherwise once, for the compiler's target.
#if defined(FLOYD_KERNEL_DISPATCH)
const BuiltKernel TunedKernels[] = {{KernelVariant::Avx512, &Avx512Kernel},
                                    {KernelVariant::Avx2, &Avx2Kernel},
                                    {KernelVariant::Baseline, &BaselineKernel}};
#elif defined(__AVX512F__)
const BuiltKernel TunedKernels[] = {{KernelVariant::Avx512, &Avx512Kernel}};
#elif defined(__AVX2__)
const BuiltKernel TunedKernels[] = {{KernelVariant::Avx2, &Avx2Kernel}};
#else
const BuiltKernel TunedKernels[] = {{KernelVariant::Baseline, &BaselineKernel}};
#endif

// Every name FLOYD_KERNEL takes, in the order the messages give them.
const KernelVariant NamedVariants[] = {KernelVariant::Reference, KernelVariant::Baseline, KernelVariant::Avx2,
                                       KernelVariant::Avx512};

KernelVariant WidestVariant() {
  for (const BuiltKernel& Built : TunedKernels)
    if (ProcessorRuns(Built.Variant)) return Built.Variant;
  // The compiler's own target: the processor that runs the binary at all runs it.
  return TunedKernels[sizeof TunedKernels / sizeof TunedKernels[0] - 1].Variant;
}

// Why this process cannot run the variant FLOYD_KERNEL names (nullptr when it can, or when the
// variable is unset or empty); the variant named goes to *variant.
const char* RefusalOfNamed(KernelVariant* variant) {
  const char* Name = getenv("FLOYD_KERNEL");
  if (Name == nullptr || *Name == '\0') return nullptr;
  for (KernelVariant Named : NamedVariants) {
    if (strcmp(Name, KernelVariantName(Named)) != 0) continue;
    *variant = Named;
    if (!KernelOfVariant(Named)) return "this build does not hold that variant";
    if (!ProcessorRuns(Named)) return "this processor cannot run that variant";
    return nullptr;
  }
  return "no kernel variant has that name";
}

KernelVariant ChooseVariant() {
  const KernelVariant Widest = WidestVariant();
  KernelVariant Named = Widest;
  return RefusalOfNamed(&Named) == nullptr ? Named : Widest;
}

// The message of a rank that cannot run the variant named, with the choices it has.
void DescribeRefusal(const char* refusal, char* text, size_t size) {
  char Choices[128] = "";
  for (KernelVariant Variant : NamedVariants)
    if (KernelOfVariant(Variant) && ProcessorRuns(Variant)) {
      if (Choices[0] != '\0') strcat(Choices, ", ");
      strcat(Choices, KernelVariantName(Variant));
    }
  snprintf(text, size, "FLOYD_KERNEL=%.40s on rank %d: %s; the choices there: %s (unset: the widest)",
           getenv("FLOYD_KERNEL"), ProcRank, refusal, Choices);
}

}  // namespace

const char* KernelVariantName(KernelVariant variant) {
  switch (variant) {
    case KernelVariant::Avx512: return "avx512";
    case KernelVariant::Avx2: return "avx2";
    case KernelVariant::Baseline: return "baseline";
    default: return "reference";
  }
}

const RelaxKernel* KernelOfVariant(KernelVariant variant) {
  if (variant == KernelVariant::Reference) return &ReferenceKernel;
  for (const BuiltKernel& Built : TunedKernels)
    if (Built.Variant == variant) return Built.Kernel;
  return nullptr;
}

KernelVariant ChosenKernelVariant() {
  static const KernelVariant Chosen = ChooseVariant();
  return Chosen;
}

const RelaxKernel& ChosenKernel() {
  static const RelaxKernel& Chosen = *KernelOfVariant(ChosenKernelVariant());
  return Chosen;
}

bool KernelChosenOnEveryRank() {
  KernelVariant Named = KernelVariant::Reference;
  const char* Refusal = RefusalOfNamed(&Named);
  // MAXLOC over (refused, rank) finds whether any rank refused, and the lowest such rank.
  int Local[2] = {Refusal ? 1 : 0, ProcRank};
  int Worst[2] = {0, 0};
  MPI_Allreduce(Local, Worst, 1, MPI_2INT, MPI_MAXLOC, MPI_COMM_WORLD);
  if (Worst[0] == 0) return true;
  char Message[320] = "";
  if (ProcRank == Worst[1]) DescribeRefusal(Refusal, Message, sizeof Message);
  MPI_Bcast(Message, sizeof Message, MPI_CHAR, Worst[1], MPI_COMM_WORLD);
  if (ProcRank == 0) fprintf(stderr, "%s\n", Message);
  return false;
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
