/// \file kernel_bench.cpp
/// One rank, one block holding all n rows: the program's sweep against the literal form (the
/// reference variant, tests/reference.h) and Boost.Graph's Floyd-Warshall on the same graph,
/// every result compared with the sweep's.
/// Each repetition is one whole run of an algorithm; Google Benchmark reports the medians. Among
/// them runs the machine's limit: the same number of relaxations in a register-resident loop.
#include "bench_common.h"
#include "reference.h"
#include "register_loop.h"

#include "common.h"
#include "kernel_variants.h"
#include "paths.h"

#include <benchmark/benchmark.h>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/floyd_warshall_shortest.hpp>
#include <mpi.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

const unsigned GraphSeed = 20240;

// The graph of size n and the sweep's result for it, made once per size.
struct Case {
  std::vector<int> Graph;
  std::vector<int> Result;
};

const Case& CaseOfSize(int n) {
  static std::map<int, Case> Cases;
  auto Found = Cases.find(n);
  if (Found != Cases.end()) return Found->second;
  Case& Made = Cases[n];
  Made.Graph.resize(static_cast<size_t>(n) * n);
  FillSeededGraph(Made.Graph.data(), n, GraphSeed + n);
  Made.Result = Made.Graph;
  FloydSweep(Made.Result.data(), n, n);
  return Made;
}

void CountRelaxations(benchmark::State& state, int n) {
  state.counters["relax_per_s"] =
      benchmark::Counter(static_cast<double>(n) * n * n, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["n"] = n;
}

void Sweep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Case& C = CaseOfSize(n);
  std::vector<int> Block;
  for (auto _ : state) {
    state.PauseTiming();
    Block = C.Graph;
    state.ResumeTiming();
    if (!FloydSweep(Block.data(), n, n)) state.SkipWithError("no memory for the pivot buffer");
    benchmark::DoNotOptimize(Block.data());
  }
  if (Block != C.Result) state.SkipWithError("result differs from the sweep's first run");
  CountRelaxations(state, n);
}

void Literal(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Case& C = CaseOfSize(n);
  std::vector<int> Matrix;
  for (auto _ : state) {
    state.PauseTiming();
    Matrix = C.Graph;
    state.ResumeTiming();
    ReferenceSweep(Matrix.data(), n);
    benchmark::DoNotOptimize(Matrix.data());
  }
  if (Matrix != C.Result) state.SkipWithError("result differs from the sweep's");
  CountRelaxations(state, n);
}

typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                              boost::property<boost::edge_weight_t, int>>
    BoostGraph;

// Boost's floyd_warshall_all_pairs_shortest_paths on the same edges; its infinity is INT_MAX.
void BoostFloydWarshall(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Case& C = CaseOfSize(n);
  BoostGraph Graph(n);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const int Weight = C.Graph[static_cast<size_t>(i) * n + j];
      if (i != j && Weight != NoEdge) boost::add_edge(i, j, Weight, Graph);
    }
  std::vector<std::vector<int>> Distance;
  for (auto _ : state) {
    state.PauseTiming();
    Distance.assign(n, std::vector<int>(n));
    state.ResumeTiming();
    boost::floyd_warshall_all_pairs_shortest_paths(Graph, Distance);
    benchmark::DoNotOptimize(Distance.data());
  }
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const int Got = Distance[i][j] == INT_MAX ? NoEdge : Distance[i][j];
      if (Got != C.Result[static_cast<size_t>(i) * n + j]) {
        state.SkipWithError("result differs from the sweep's");
        i = n;
        break;
      }
    }
  CountRelaxations(state, n);
}

// The machine's limit for the loop, measured among the other repetitions, under the same
// conditions: the sweep's inner loop with everything in registers, as many relaxations as n^3.
void RegisterLimit(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const long Steps = static_cast<long>(static_cast<double>(n) * n * n / RegisterLoopShapeHere().RelaxationsPerStep);
  int Seed = 1;
  for (auto _ : state) benchmark::DoNotOptimize(RunRegisterLoop(Steps, Seed++));
  CountRelaxations(state, n);
}

// Repetitions per size: the slow forms run fewer times at the large sizes.
int RepetitionsOf(int n, bool slow) {
  if (!slow) return n <= 2048 ? 7 : 5;
  return n <= 1024 ? 3 : 1;
}

void Register(const char* name, void (*function)(benchmark::State&), bool slow, int largest) {
  for (int n = 512; n <= largest; n *= 2)
    benchmark::RegisterBenchmark(name, function)
        ->Arg(n)
        ->Iterations(1)
        ->Repetitions(RepetitionsOf(n, slow))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  ReadProcessPlace();
  if (!KernelChosenOnEveryRank()) {
    MPI_Finalize();
    return 5;
  }
  // FLOYD_BENCH_LARGEST caps n (default 4096), for a quick run.
  const char* Largest = getenv("FLOYD_BENCH_LARGEST");
  const int Cap = Largest ? atoi(Largest) : 4096;
  Register("Sweep", Sweep, false, Cap);
  Register("RegisterLimit", RegisterLimit, false, Cap);
  Register("Literal", Literal, true, Cap);
  Register("BoostGraph", BoostFloydWarshall, true, Cap);
  benchmark::AddCustomContext("kernel_variant", KernelVariantName(ChosenKernelVariant()));
  benchmark::AddCustomContext("register_loop_variant", RegisterLoopShapeHere().Isa);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  MPI_Finalize();
  return 0;
}
