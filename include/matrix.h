/// \file matrix.h
/// The adjacency matrix: n*n row-major entries, NoEdge for a missing edge, 0 on the diagonal.
#pragma once

const double NoEdgePercent = 50.0; ///< share of off-diagonal entries left without an edge
const int MaxDrawValue = 32767;    ///< draws lie in 0..MaxDrawValue, so weights lie in 1..MaxDrawValue+1

/// The shorter of two path lengths; any negative length counts as infinite, two of them give NoEdge.
int PathLengthMin(int a, int b);

/// One draw of the runtime library's generator, brought into 0..MaxDrawValue.
int DrawRandomValue();

/// Fills matrix (n*n) from the draw sequence: one draw per off-diagonal entry decides on an edge,
/// one more draw gives its weight; diagonal entries draw nothing.
void FillGraphFromDraws(int* matrix, int n, int (*draw)());

/// Seeds the generator with the calendar time and fills matrix (n*n) with a random graph.
void FillRandomGraph(int* matrix, int n);
