#!/usr/bin/env bash
# The benchmarks build (-DFLOYD_BENCHMARKS=ON, against MPICH), and floyd_scaling and
# floyd_timeline give exact results at a small n: at one rank and at three, the checksum of each
# one's result equals that of the step-by-step form run with the reference kernel variant, and the
# timeline's events file holds kernel calls and says the batch length the sweep takes (128 steps
# on one rank, 64 on several). BUILD names the build folder (build-bench), JOBS caps the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
folder="${BUILD:-build-bench}"
jobs="${JOBS:-$(nproc)}"
n=300
cmake -S . -B "$folder" -DFLOYD_BENCHMARKS=ON -DBUILD_TESTING=OFF -DMPI_CXX_COMPILER=mpicxx.mpich >/dev/null
cmake --build "$folder" -j "$jobs" >/dev/null
bench="$folder/bench"
events="$(mktemp)"
trap 'rm -f "$events"' EXIT

# The "checksum" field of the last JSON line of standard input.
checksum() { python3 -c 'import json, sys; print(json.loads(sys.stdin.read().strip().splitlines()[-1])["checksum"])'; }

for procs in 1 3; do
  launch=(timeout 60 mpiexec.mpich -n "$procs")
  literal=$(FLOYD_KERNEL=reference "${launch[@]}" "$bench/floyd_scaling" "$n" 1 literal | checksum)
  scaling=$("${launch[@]}" "$bench/floyd_scaling" "$n" 2 | checksum)
  timeline=$("${launch[@]}" "$bench/floyd_timeline" "$n" 1 "$events" | checksum)
  relaxed=$(grep -c $'\trelax\t' "$events" || true)
  batch=$(awk 'NR == 1 { for (i = 2; i < NF; i += 2) if ($i == "batch") print $(i + 1) }' "$events")
  expected_batch=$([ "$procs" -eq 1 ] && echo 128 || echo 64)
  echo "P=$procs n=$n: reference $literal, floyd_scaling $scaling, floyd_timeline $timeline, batch $batch, kernel calls $relaxed"
  [ "$scaling" = "$literal" ] || { echo "floyd_scaling's result differs from the reference's" >&2; exit 1; }
  [ "$timeline" = "$literal" ] || { echo "floyd_timeline's result differs from the reference's" >&2; exit 1; }
  [ "$relaxed" -gt 0 ] || { echo "floyd_timeline recorded no kernel call" >&2; exit 1; }
  [ "$batch" = "$expected_batch" ] || { echo "floyd_timeline's header says batch $batch, not $expected_batch" >&2; exit 1; }
done
echo "passed: the benchmarks build, and their results are exact"
