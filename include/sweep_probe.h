/// \file sweep_probe.h
/// Where a benchmark may watch the sweep: the kernel it calls and the marks of what it is doing.
/// The program's build links src/paths/sweep_probe.cpp, which gives the chosen kernel and marks
/// that do nothing; a benchmark that defines both functions itself links its own in their place
/// (as a profiling library does MPI's), without compiling the sweep again.
#pragma once

#include "kernel_variants.h"

/// What the sweep is doing: waiting for a batch's broadcasts, bringing the pivot rows of a batch
/// up and sending them, finishing the pivot rows of a batch, relaxing the other rows through it.
enum SweepWork { SweepWorkComplete, SweepWorkAhead, SweepWorkFinish, SweepWorkBehind };

/// Sets what the sweep is doing from here on, and the batch it does it for.
void MarkSweepWork(SweepWork work, int batch);

/// The kernel each sweep calls, taken at its start.
const RelaxKernel& SweepKernel();
