/// \file sweep_probe.cpp
/// The sweep's probe in the program (sweep_probe.h): the chosen kernel, and marks that do nothing.
/// Alone in its file, so that a benchmark's own definitions take the place of both.
#include "sweep_probe.h"

void MarkSweepWork(SweepWork, int) {}

const RelaxKernel& SweepKernel() { return ChosenKernel(); }
