"""The SciPy peer: scipy.sparse.csgraph.floyd_warshall on the benchmarks' graph.

usage: scipy_peer.py n graph.bin result.bin repetitions

Reads the graph and the sweep's result (n*n int32 each, as floyd_graph_tool writes them), runs
floyd_warshall on the dense graph the given number of times, and prints one JSON line: the median
seconds of the call alone and whether its result, with infinity as -1, equals the sweep's.
"""
import json
import statistics
import sys
import time

import numpy
import scipy
from scipy.sparse.csgraph import floyd_warshall


def main():
    n, graph_path, result_path, repetitions = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
    graph = numpy.fromfile(graph_path, dtype="<i4").reshape(n, n)
    expected = numpy.fromfile(result_path, dtype="<i4").reshape(n, n)
    # In a dense input, csgraph reads zeros as missing edges; every weight here is at least 1.
    dense = numpy.where(graph < 0, 0, graph).astype(numpy.float64)
    seconds = []
    for _ in range(repetitions):
        start = time.perf_counter()
        distances = floyd_warshall(dense, directed=True)
        seconds.append(time.perf_counter() - start)
    got = numpy.where(numpy.isinf(distances), -1, distances).astype(numpy.int64)
    print(json.dumps({"n": n, "repetitions": repetitions, "seconds": statistics.median(seconds),
                      "matches": bool(numpy.array_equal(got, expected)), "scipy": scipy.__version__}))


if __name__ == "__main__":
    main()
