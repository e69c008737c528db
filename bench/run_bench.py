"""Runs every benchmark once and writes the results: results.md, results.json and PNG plots.

usage: run_bench.py --build BUILD_FOLDER --out RESULTS_FOLDER [--largest N] [--launcher mpiexec.mpich]
                    [--launcher-args "-bind-to core"] [--native-build NATIVE_BUILD_FOLDER]

One run measures, on this machine: the machine's own limit for the loop (floyd_probe, and the
same register-resident loop among the one-rank repetitions); the one-rank sweep, the literal form
and Boost.Graph at n = 512 .. largest (floyd_kernel_bench, their repetitions interleaved at
random); SciPy's floyd_warshall on the same graphs; the sweep over 1, 2, 4, 8 ranks (as many as
the machine has cores) at n = 2048 and 4096, with the share of time in the broadcasts and the
peak memory per rank; and, as the machine's own ceiling for that scaling, as many independent
one-rank sweeps run at once; and, given a -march=native build beside the default one, the two
builds' one-rank sweeps at n = 2048 and 4096 in alternating runs pinned to one core. Every peer's
result is compared with the sweep's. Ratios come from this one run.
"""
import argparse
import datetime
import json
import os
import platform
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def run(command, **kwargs):
    print("+", " ".join(command), flush=True)
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True, **kwargs).stdout


def last_json_line(text):
    return json.loads([line for line in text.splitlines() if line.startswith("{")][-1])


def machine(build):
    model = "unknown"
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    cache = {}
    with open(os.path.join(build, "CMakeCache.txt")) as lines:
        for line in lines:
            match = re.match(r"(CMAKE_CXX_COMPILER|CMAKE_BUILD_TYPE|FLOYD_NATIVE):\w+=(.*)", line)
            if match:
                cache[match.group(1)] = match.group(2)
    compiler = run([cache.get("CMAKE_CXX_COMPILER", "c++"), "--version"]).splitlines()[0]
    try:
        mpi = " ".join(run(["mpichversion"]).split("\n")[0].split()[-1:])
        mpi = "MPICH " + mpi
    except (OSError, subprocess.CalledProcessError):
        mpi = "unknown"
    return {"cpu": model, "cores": os.cpu_count(), "compiler": compiler, "mpi": mpi,
            "build_type": cache.get("CMAKE_BUILD_TYPE", ""), "native": cache.get("FLOYD_NATIVE", ""),
            "kernel": platform.release(), "load_average_at_start": os.getloadavg()[0],
            "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")}


def seconds_of(entry):
    return entry["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[entry["time_unit"]]


def kernel_benchmarks(build, largest, folder):
    out = os.path.join(folder, "kernel_bench.json")
    env = dict(os.environ, FLOYD_BENCH_LARGEST=str(largest))
    run([os.path.join(build, "bench", "floyd_kernel_bench"), "--benchmark_out=" + out,
         "--benchmark_out_format=json", "--benchmark_enable_random_interleaving=true"], env=env)
    with open(out) as report:
        data = json.load(report)
    runs = {}
    for entry in data["benchmarks"]:
        if entry.get("run_type") != "iteration":
            continue
        if entry.get("error_occurred"):
            sys.exit("benchmark failed: %s: %s" % (entry["name"], entry.get("error_message")))
        name, n = entry["run_name"].split("/")[:2]
        runs.setdefault((name, int(n)), []).append(seconds_of(entry))
    return {key: statistics.median(values) for key, values in runs.items()}, data["context"]["kernel_variant"]


def sweep_runs(build, n, core):
    """The one-rank sweep's repetitions at n alone, pinned to the core: (seconds of each, variant run)."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "sweep.json")
        subprocess.run([os.path.join(build, "bench", "floyd_kernel_bench"), "--benchmark_filter=^Sweep/%d/" % n,
                        "--benchmark_out=" + out, "--benchmark_out_format=json"], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, FLOYD_BENCH_LARGEST=str(n)),
                       preexec_fn=pinned_to(core))
        with open(out) as report:
            data = json.load(report)
    return ([seconds_of(entry) for entry in data["benchmarks"] if entry.get("run_type") == "iteration"],
            data["context"]["kernel_variant"])


def same_results(builds, sizes):
    """Whether every build's one-rank sweep gives the same matrix for the benchmarks' graph of each size."""
    with tempfile.TemporaryDirectory() as folder:
        for n in sizes:
            results = []
            for name, build in sorted(builds.items()):
                graph, result = os.path.join(folder, "graph.bin"), os.path.join(folder, name + ".bin")
                run([os.path.join(build, "bench", "floyd_graph_tool"), str(n), graph, result])
                with open(result, "rb") as written:
                    results.append(written.read())
            if any(other != results[0] for other in results[1:]):
                return False
    return True


def dispatch_against_native(builds, sizes, core, rounds=6):
    """The builds' one-rank sweeps, each round running every (build, n) once, the build that goes first
    swapping from round to round, so that the machine's changing load falls on both alike. Per (build, n):
    the median over all repetitions, the variant run and the ratio of the medians of each round."""
    found = {}
    for r in range(rounds):
        for n in sizes:
            for name in (sorted(builds) if r % 2 == 0 else sorted(builds, reverse=True)):
                print("+ round %d: %s build, sweep at n = %d, on core %d" % (r + 1, name, n, core), flush=True)
                seconds, variant = sweep_runs(builds[name], n, core)
                entry = found.setdefault((name, n), {"variant": variant, "rounds": []})
                entry["rounds"].append(seconds)
    for entry in found.values():
        entry["median_seconds"] = statistics.median([t for one in entry["rounds"] for t in one])
    return found


def scipy_peer(build, sizes):
    results = {}
    with tempfile.TemporaryDirectory() as folder:
        graph, result = os.path.join(folder, "graph.bin"), os.path.join(folder, "result.bin")
        for n in sizes:
            run([os.path.join(build, "bench", "floyd_graph_tool"), str(n), graph, result])
            repetitions = 3 if n <= 1024 else 1
            found = last_json_line(run(["/usr/bin/python3", os.path.join(HERE, "scipy_peer.py"), str(n),
                                        graph, result, str(repetitions)]))
            if not found["matches"]:
                sys.exit("SciPy's result differs from the sweep's at n = %d" % n)
            results[n] = found
    return results


def scaling(build, launcher, procs, sizes, rounds=5):
    """Each round runs every (n, P) once, so that the machine's changing load falls on all P alike;
    the medians over the rounds are kept, with the other figures of the median run."""
    driver = os.path.join(build, "bench", "floyd_scaling")
    found = {}
    for _ in range(rounds):
        for n in sizes:
            for p in procs:
                found.setdefault((n, p), []).append(last_json_line(run(launcher + ["-n", str(p), driver, str(n), "1"])))
    results = {}
    for key, runs in found.items():
        runs.sort(key=lambda r: r["seconds"])
        results[key] = dict(runs[len(runs) // 2], repetitions=len(runs))
        if any(r["checksum"] != found[(key[0], procs[0])][0]["checksum"] for r in runs):
            sys.exit("the result at P = %d differs from the one-rank result (n = %d)" % (key[1], key[0]))
    return results


def pinned_to(core):
    """Runs a child on the given core alone, as the launcher's binding puts rank `core`."""
    return lambda: os.sched_setaffinity(0, {core})


def independent_runs(build, procs, sizes, pinned):
    """p one-rank sweeps of the whole graph at once, each its own job: the rate each gets. Pinned,
    job i runs on core i, where the bound launcher puts rank i."""
    driver = os.path.join(build, "bench", "floyd_scaling")
    ceiling = {}
    for n in sizes:
        for p in procs:
            jobs = [subprocess.Popen([driver, str(n), "1"], stdout=subprocess.PIPE, text=True,
                                     preexec_fn=pinned_to(i) if pinned else None) for i in range(p)]
            seconds = [last_json_line(job.communicate()[0])["seconds"] for job in jobs]
            ceiling[(n, p)] = (statistics.mean(seconds), max(seconds))
    return ceiling


def plot(folder, rates, scaling_rows, sizes_scaling):
    data = os.path.join(folder, "rate.dat")
    with open(data, "w") as out:
        out.write("# n sweep literal boost scipy limit (relaxations per second)\n")
        for n, row in sorted(rates.items()):
            out.write("%d %s\n" % (n, " ".join("%.6e" % row.get(k, float("nan"))
                                               for k in ("Sweep", "Literal", "BoostGraph", "SciPy", "RegisterLimit"))))
    script = """
set terminal pngcairo size 900,560 font ",11"
set output '{out}/rate.png'
set title 'One rank: relaxations per second against n'
set xlabel 'n (vertices)'
set ylabel 'relaxations per second'
set logscale xy
set format y '10^{{%L}}'
set xtics (512, 1024, 2048, 4096)
set xrange [420:5000]
set key outside right
set grid
plot '{dat}' using 1:2 with linespoints lw 2 title 'sweep (this program)', \\
     '' using 1:3 with linespoints title 'literal form', \\
     '' using 1:4 with linespoints title 'Boost.Graph', \\
     '' using 1:5 with linespoints title 'SciPy csgraph', \\
     '' using 1:6 with linespoints dt 2 title 'register-resident limit'
""".format(out=folder, dat=data)
    scale = os.path.join(folder, "scaling.dat")
    with open(scale, "w") as out:
        for n in sizes_scaling:
            out.write("# n = %d: P speedup efficiency broadcast_share ceiling_efficiency\n" % n)
            for row in scaling_rows:
                if row["n"] == n:
                    out.write("%d %.4f %.4f %.4f %.4f\n" % (row["procs"], row["speedup"], row["efficiency"],
                                                          row["broadcast_share"], row["ceiling"]))
            out.write("\n\n")
    last = len(sizes_scaling) - 1
    speedups = ", ".join("'{dat}' index %d using 1:2 with linespoints lw 2 title 'n = %d'" % (i, n)
                         for i, n in enumerate(sizes_scaling))
    shares = ", ".join(["'{dat}' index %d using 1:3 with linespoints lw 2 title 'efficiency, n = %d'" % (i, n)
                        for i, n in enumerate(sizes_scaling)] +
                       ["'{dat}' index %d using 1:5 with linespoints dt 2 title 'P independent one-rank runs, n = %d'"
                        % (last, sizes_scaling[last])] +
                       ["'{dat}' index %d using 1:4 with linespoints dt 3 title 'time in broadcasts, n = %d'" % (i, n)
                        for i, n in enumerate(sizes_scaling)])
    script += """
set output '{out}/scaling.png'
set terminal pngcairo size 1200,500 font ",11"
unset logscale
set format y '%g'
set multiplot layout 1,2 title 'Ranks on one machine'
set title 'speed-up against the one-rank sweep'
set xlabel 'P (ranks)'
set ylabel 'speed-up'
set xtics (1, 2, 4, 8)
set xrange [0.8:8.4]
set yrange [0:8.4]
set key inside top left
plot SPEEDUPS, x with lines dt 2 title 'ideal'
set title 'parallel efficiency and share of time in broadcasts'
set ylabel 'share'
set yrange [0:1.3]
set key inside top right font ',9'
plot SHARES
unset multiplot
""".replace("SPEEDUPS", speedups).replace("SHARES", shares).format(out=folder, dat=scale)
    script_path = os.path.join(folder, "plots.gp")
    with open(script_path, "w") as out:
        out.write(script)
    run(["gnuplot", script_path])
    for leftover in (data, scale, script_path):
        os.remove(leftover)


def plot_rows(scaling_runs):
    """The scaling plot's points, from the runs as results.json keeps them. A P-rank sweep waits for
    its slowest rank, so the slowest of P independent one-rank runs bounds its efficiency."""
    rows = []
    for entry in scaling_runs:
        same_n = {r["procs"]: r for r in scaling_runs if r["n"] == entry["n"]}
        one = same_n[1]["seconds"]
        slowest = {p: r["independent_mean_and_slowest_seconds"] for p, r in same_n.items()}
        p = entry["procs"]
        ceiling = slowest[1][1] / slowest[p][1] if slowest[1] and slowest[p] else float("nan")
        rows.append({"n": entry["n"], "procs": p, "speedup": one / entry["seconds"],
                     "efficiency": one / entry["seconds"] / p, "broadcast_share": entry["broadcast_share_mean"],
                     "ceiling": ceiling})
    return rows


def replot(folder):
    with open(os.path.join(folder, "results.json")) as saved:
        data = json.load(saved)
    rates = {int(n): row for n, row in data["one_rank"].items()}
    sizes_scaling = sorted({row["n"] for row in data["scaling"]})
    plot(folder, rates, plot_rows(data["scaling"]), sizes_scaling)


def mib(value):
    return "%.1f MiB" % (value / 1048576.0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--largest", type=int, default=4096)
    parser.add_argument("--launcher", default="mpiexec.mpich")
    # Bound, a rank keeps its core for the whole run; unbound, the system may move the busy-polling
    # ranks between cores (docs/performance.md#what-each-choice-gains).
    parser.add_argument("--launcher-args", default="-bind-to core",
                        help="options for the launcher before -n (MPICH's and Open MPI's both take "
                             "-bind-to core); an empty string runs the ranks unbound")
    parser.add_argument("--replot", action="store_true", help="only draw the plots again from results.json")
    parser.add_argument("--native-build", help="a -DFLOYD_NATIVE=ON build folder, to compare with --build's sweep")
    parser.add_argument("--pin-core", type=int, default=max(os.sched_getaffinity(0)),
                        help="the core the two builds' one-rank sweeps are pinned to")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    if args.replot:
        replot(args.out)
        return
    build = os.path.abspath(args.build)

    info = machine(build)
    probe = last_json_line(run([os.path.join(build, "bench", "floyd_probe")]))
    medians, variant = kernel_benchmarks(build, args.largest, args.out)
    sizes = sorted({n for (_, n) in medians})
    peers = scipy_peer(build, sizes)
    procs = [p for p in (1, 2, 4, 8) if p <= (os.cpu_count() or 1)]
    sizes_scaling = [n for n in (2048, 4096) if n <= args.largest] or [args.largest]
    launcher = [args.launcher] + args.launcher_args.split()
    bound = "-bind-to" in launcher
    scaled = scaling(build, launcher, procs, sizes_scaling)
    ceiling = independent_runs(build, procs, sizes_scaling[-1:], bound)
    compared = {}
    if args.native_build:
        builds = {"dispatching": build, "native": os.path.abspath(args.native_build)}
        if not same_results(builds, sizes_scaling):
            sys.exit("the default and the -march=native builds' sweeps give different results")
        compared = dispatch_against_native(builds, sizes_scaling, args.pin_core)

    rates = {}
    for n in sizes:
        work = float(n) ** 3
        rates[n] = {name: work / medians[(name, n)] for name in ("Sweep", "Literal", "BoostGraph", "RegisterLimit")}
        rates[n]["SciPy"] = work / peers[n]["seconds"]
    limit = probe["register_relax_per_s"]  # best of five, alone; the table uses the interleaved medians

    lines = []
    lines.append("# Benchmark results\n")
    lines.append("Measured %s on %s, %d cores, %s, %s, %s build%s; machine load average %.1f at the start." % (
        info["date"], info["cpu"], info["cores"], info["compiler"], info["mpi"], info["build_type"],
        " with -march=native" if info["native"].upper() in ("ON", "TRUE", "1") else
        " holding every kernel variant",
        info["load_average_at_start"]))
    lines.append("The sweep ran the kernel's %s variant. Medians of each form's repetitions "
                 "(the one-rank forms interleaved at random), all from this one run; every peer's result equals "
                 "the sweep's entry for entry.\n" % variant)
    lines.append("## The machine's limit (one core)\n")
    lines.append("| vectors | register-resident add-and-minimum (%s tile), best of five | memory read | memory copy |"
                 % probe["tile"])
    lines.append("|---|---|---|---|")
    lines.append("| %s, %d bits | %.1f Grelax/s | %.1f GB/s | %.1f GB/s |\n" % (
        probe["isa"], probe["vector_bits"], limit / 1e9, probe["read_bytes_per_s"] / 1e9,
        probe["copy_bytes_per_s"] / 1e9))
    lines.append("The same register-resident loop also runs among the one-rank repetitions below, n^3 "
                 "relaxations a repetition; the share of the limit is the sweep's median against that loop's "
                 "median at the same n.\n")
    lines.append("## One rank: relaxations per second (Grelax/s) and the sweep's ratio to each peer\n")
    lines.append("| n | sweep | register limit | share of limit | literal | sweep / literal | Boost.Graph | "
                 "sweep / Boost | SciPy | sweep / SciPy |")
    lines.append("|---|---|---|---|---|---|---|---|---|---|")
    for n in sizes:
        r = rates[n]
        lines.append("| %d | %.2f | %.1f | %.0f %% | %.3f | %.1f | %.3f | %.1f | %.3f | %.1f |" % (
            n, r["Sweep"] / 1e9, r["RegisterLimit"] / 1e9, 100 * r["Sweep"] / r["RegisterLimit"],
            r["Literal"] / 1e9, r["Sweep"] / r["Literal"],
            r["BoostGraph"] / 1e9, r["Sweep"] / r["BoostGraph"], r["SciPy"] / 1e9, r["Sweep"] / r["SciPy"]))
    lines.append("")
    lines.append("Median seconds per run: " + "; ".join(
        "n = %d: sweep %.4f, literal %.3f, Boost %.3f, SciPy %.3f" % (
            n, medians[("Sweep", n)], medians[("Literal", n)], medians[("BoostGraph", n)], peers[n]["seconds"])
        for n in sizes) + ".\n")

    if compared:
        lines.append("## The default build beside a -march=native build (one rank)\n")
        lines.append("| n | variant run (default / native) | default build | -march=native build | default / native "
                     "| the same, round by round |")
        lines.append("|---|---|---|---|---|---|")
        for n in sizes_scaling:
            ours, native = compared[("dispatching", n)], compared[("native", n)]
            by_round = sorted(statistics.median(b) / statistics.median(a)
                              for a, b in zip(ours["rounds"], native["rounds"]))
            lines.append("| %d | %s / %s | %.2f Grelax/s | %.2f Grelax/s | %.1f %% | %.1f .. %.1f %% |" % (
                n, ours["variant"], native["variant"], n ** 3 / ours["median_seconds"] / 1e9,
                n ** 3 / native["median_seconds"] / 1e9, 100 * native["median_seconds"] / ours["median_seconds"],
                100 * by_round[0], 100 * by_round[-1]))
        lines.append("")
        lines.append("Both builds ran the sweep alone at each n (floyd_kernel_bench, its repetitions of that n only) "
                     "pinned to core %d, in %d rounds that alternate which build goes first; the rates are the "
                     "medians over all the rounds' repetitions. The two builds' results are the same matrix, "
                     "entry for entry.\n" % (args.pin_core, len(ours["rounds"])))

    lines.append("## Ranks on one machine\n")
    lines.append("| n | P | seconds | speed-up | efficiency | time in broadcasts (mean / max rank) | "
                 "peak memory, root | peak memory, other ranks | block + pivot buffer per rank |")
    lines.append("|---|---|---|---|---|---|---|---|---|")
    for n in sizes_scaling:
        one = scaled[(n, procs[0])]["seconds"]
        for p in procs:
            s = scaled[(n, p)]
            speedup = one / s["seconds"]
            lines.append("| %d | %d | %.4f | %.2f | %.0f %% | %.0f %% / %.0f %% | %s | %s | %s + %s |" % (
                n, p, s["seconds"], speedup, 100 * speedup / p, 100 * s["broadcast_share_mean"],
                100 * s["broadcast_share_max"], mib(s["root_peak_bytes"]),
                mib(s["other_peak_bytes"]) if p > 1 else "-", mib(s["largest_block_bytes"]),
                mib(s["pivot_buffer_bytes"])))
    lines.append("")
    n = sizes_scaling[-1]
    lines.append("The machine's own ceiling for this scaling: P independent one-rank sweeps of n = %d run at "
                 "once, each as its own job, take on average %s seconds and the slowest of them %s seconds "
                 "(P = %s). A P-rank sweep waits for its slowest rank at every batch, so it can reach at most "
                 "%s efficiency (one run alone against the slowest of P) on this machine." % (
                     n, ", ".join("%.3f" % ceiling[(n, p)][0] for p in procs),
                     ", ".join("%.3f" % ceiling[(n, p)][1] for p in procs), ", ".join(str(p) for p in procs),
                     ", ".join("%.0f %%" % (100 * ceiling[(n, 1)][1] / ceiling[(n, p)][1]) for p in procs)))
    launched = "launched as `%s`" % " ".join([os.path.basename(launcher[0])] + launcher[1:])
    launched += ", and independent sweep i pinned to core i, where rank i runs" if bound else ", unbound"
    lines.append("Each (n, P) ran once in each of five rounds, the rounds one after another, %s; "
                 "the table shows the run of median time. Time in broadcasts is the time inside the calls "
                 "that start, move on and wait for them (MPI_Ibcast, MPI_Testsome, MPI_Waitall), waiting "
                 "included. Peak memory is the "
                 "resident set (getrusage), MPI's own buffers included; the root also holds the whole "
                 "matrix, as the program does.\n" % launched)
    lines.append("![relaxations per second against n](rate.png)\n")
    lines.append("![speed-up and efficiency against P](scaling.png)\n")
    with open(os.path.join(args.out, "results.md"), "w") as out:
        out.write("\n".join(lines))
    scaling_runs = [dict(scaled[key], independent_mean_and_slowest_seconds=ceiling.get(key))
                    for key in sorted(scaled)]
    with open(os.path.join(args.out, "results.json"), "w") as out:
        json.dump({"machine": info, "probe": probe,
                   "one_rank": {str(n): {k: v for k, v in rates[n].items()} for n in sizes},
                   "median_seconds": {"%s/%d" % key: value for key, value in medians.items()},
                   "scipy": {str(n): v for n, v in peers.items()},
                   "scaling": scaling_runs, "kernel_variant": variant,
                   "default_against_native": {"%s/%d" % key: value for key, value in compared.items()}},
                  out, indent=1)
    plot(args.out, rates, plot_rows(scaling_runs), sizes_scaling)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
