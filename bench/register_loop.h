/// \file register_loop.h
/// The sweep's inner loop with everything in registers: the machine's own limit for it, on one core.
/// Compiled for the building machine (register_loop.cpp), in the kernel's tile shape for its vectors.
#pragma once

/// The loop's vectors and tile: rows by vectors held in registers.
struct RegisterLoopShape {
  const char* Isa;
  int VectorBits;
  int Rows;
  int Vectors;
  int RelaxationsPerStep;
};

RegisterLoopShape RegisterLoopShapeHere();

/// Runs the loop for the given number of steps and returns the relaxations done. Each step adds a
/// per-row scalar to the tile's pivot vectors and takes the minimum with its accumulators: no loads,
/// no stores.
double RunRegisterLoop(long steps, int seed);
