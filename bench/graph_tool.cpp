/// \file graph_tool.cpp
/// For the SciPy peer: floyd_graph_tool n graph.bin result.bin writes the benchmarks' graph of
/// size n and the one-rank sweep's result for it, n*n little-endian int32 each, row-major.
#include "bench_common.h"
#include "reference.h"

#include "common.h"
#include "paths.h"

#include <mpi.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

static bool WriteInts(const char* path, const std::vector<int>& values) {
  FILE* File = fopen(path, "wb");
  if (!File) return false;
  const bool Written = fwrite(values.data(), sizeof(int), values.size(), File) == values.size();
  return fclose(File) == 0 && Written;
}

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  ReadProcessPlace();
  if (argc != 4) {
    fprintf(stderr, "usage: floyd_graph_tool n graph.bin result.bin\n");
    MPI_Finalize();
    return 1;
  }
  const int n = atoi(argv[1]);
  std::vector<int> Graph(static_cast<size_t>(n) * n);
  FillSeededGraph(Graph.data(), n, 20240u + n);
  std::vector<int> Result = Graph;
  FloydSweep(Result.data(), n, n);
  const bool Written = WriteInts(argv[2], Graph) && WriteInts(argv[3], Result);
  MPI_Finalize();
  return Written ? 0 : 1;
}
