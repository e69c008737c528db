/// \file kernel_table.cpp
/// The variant's table of the functions of paths.h, named after the variant these files are
/// compiled as (kernel.h).
#include "kernel.h"

namespace {

namespace Variant = FLOYD_TARGET_VARIANT;

constexpr RelaxKernel ThisVariant = {Variant::HoldLengths,           Variant::StoreLengths,
                                     Variant::PivotCopiesEntries,    Variant::StorePivotCopy,
                                     Variant::RelaxRowsThroughPivots, Variant::BringPivotRowsUp,
                                     Variant::FinishPivotRows};

}  // namespace

#if defined(__AVX512F__)
const RelaxKernel Avx512Kernel = ThisVariant;
#elif defined(__AVX2__)
const RelaxKernel Avx2Kernel = ThisVariant;
#else
const RelaxKernel BaselineKernel = ThisVariant;
#endif
