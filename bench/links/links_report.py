"""Writes the table and the plot of the benchmark over delayed links (bench/links/bench-links.sh).

usage: links_report.py RESULTS.jsonl OUT_FOLDER

Reads one JSON line per job: probes of the links (round trip, ping under load, the rate each rank
receives at while every link carries a stream) and runs of the scaling driver (the sweep with the
broadcast algorithm named, or the step-by-step form), with the bytes each host's link received.
Times are medians over the rounds; a ratio to no delay is the median of the ratios within a round.
"""
import datetime
import json
import os
import platform
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from partition import rows_of_ranks  # noqa: E402

FORMS = [("sweep", "tsp_ring", "sweep"), ("sweep", "sched_binomial", "sweep, binomial tree"),
         ("literal", "auto", "step by step")]


def sweep_bytes_received(run):
    """Bytes each rank's link received per sweep: the job's bytes less the blocks scattered to it
    every repetition and, on the root, the blocks gathered once at the end."""
    n, procs, reps = run["n"], run["procs"], run["repetitions"]
    rows, received = rows_of_ranks(n, procs), []
    for q, (before, after) in enumerate(zip(run["rx_before"], run["rx_after"])):
        transfers = n * (n - rows[0]) * 4 if q == 0 else reps * rows[q] * n * 4
        received.append((after - before - transfers) / reps)
    return received


def bound_bytes(n, procs):
    """What each rank must receive in a sweep: every row it does not hold, once."""
    return [(n - rows) * n * 4 for rows in rows_of_ranks(n, procs)]


def median_ratio(runs, key, base_key):
    """Median over rounds of a run's time against the same round's run at no delay."""
    by_round = {r["round"]: r["seconds"] for r in runs if base_key(r)}
    ratios = [r["seconds"] / by_round[r["round"]] for r in runs if key(r) and r["round"] in by_round]
    return statistics.median(ratios) if ratios else float("nan")


def link_rows(probes):
    rows = []
    for procs in sorted({p["procs"] for p in probes}):
        for delay in sorted({p["delay_ms"] for p in probes}):
            same = [p for p in probes if p["procs"] == procs and p["delay_ms"] == delay]
            if not same:
                continue
            pings = sorted(t for p in same for t in p["ping_ms"])
            rows.append({"procs": procs, "delay_ms": delay,
                         "round_trip_ms": statistics.median(p["round_trip_us"] for p in same) / 1000,
                         "ping_least_ms": pings[0] if pings else float("nan"),
                         "ping_median_ms": statistics.median(pings) if pings else float("nan"),
                         "ping_p90_ms": pings[int(0.9 * (len(pings) - 1))] if pings else float("nan"),
                         "rate_mb_s": statistics.median(p["stream_mb_s"] for p in same)})
    return rows


def time_rows(runs, probes):
    # The links' rate does not depend on the delay (a 16 KiB row is far below what TCP keeps in
    # flight); one rate for each host count, over all its probes, gives a steadier bound.
    rate = {procs: statistics.median(p["stream_mb_s"] for p in probes if p["procs"] == procs)
            for procs in {p["procs"] for p in probes}}
    rows = []
    for procs in sorted({r["procs"] for r in runs}):
        for n in sorted({r["n"] for r in runs}):
            for delay in sorted({r["delay_ms"] for r in runs}):
                row = {"procs": procs, "n": n, "delay_ms": delay}
                for form, algorithm, _ in FORMS:
                    def picked(r, d=delay):
                        return r["procs"] == procs and r["n"] == n and r["form"] == form \
                            and r["algorithm"] == algorithm and r["delay_ms"] == d
                    same = [r for r in runs if picked(r)]
                    if not same:
                        continue
                    row[algorithm] = statistics.median(r["seconds"] for r in same)
                    row[algorithm + "_ratio"] = median_ratio(runs, picked, lambda r: picked(r, 0))
                    row[algorithm + "_share"] = 100 * statistics.median(r["broadcast_share_mean"] for r in same)
                    received = [max(sweep_bytes_received(r)) for r in same]
                    row[algorithm + "_received_mb"] = statistics.median(received) / 1e6
                row["bound_mb"] = max(bound_bytes(n, procs)) / 1e6
                row["bound_s"] = row["bound_mb"] / rate.get(procs, float("nan"))
                rows.append(row)
    return rows


def identical_results(runs):
    """True when every run of the same n gave the same checksum."""
    return all(len({r["checksum"] for r in runs if r["n"] == n}) == 1 for n in {r["n"] for r in runs})


def cell(row, key, fmt):
    return fmt % row[key] if key in row else "–"


def markdown(links, times, runs, written):
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")),
               "unknown")
    lines = ["# The sweep over delayed links\n",
             "Written by `bench/links/bench-links.sh` (%d rounds, %s) on %s (%d cores, shared with other jobs), Linux %s: "
             "one rank per host, each host a set of network namespaces on one bridge, MPICH 4.0.2 over UCX's TCP "
             "transport (`UCX_TLS=tcp,self`), every host's link through a forwarder of its own between two taps "
             "(MTU 1500) that holds each frame half the delay each way. Times are medians over the rounds of each "
             "job's median of three sweeps (the step-by-step form: one sweep a job); a ratio is the median over the "
             "rounds of a time against the same round's time at no delay; the delays ran in a different order in "
             "every round.\n" % (max(r["round"] for r in runs), written, cpu, os.cpu_count(), platform.release()),
             "## The links\n",
             "Round trip of one MPI message between ranks 0 and 1 with the links idle (median of 200, then over "
             "the rounds); ping between hosts 1 and 2 from the probe's start, while every rank streams 16 KiB rows "
             "to the next (least: before the streams begin; median and 90th percentile: mostly under load); the "
             "rate at which the slowest rank receives that stream.\n",
             "| P | added delay (ms, one way) | MPI round trip (ms) | ping least / median / p90 (ms) | "
             "rate per link (MB/s) |",
             "|---|---|---|---|---|"]
    for l in links:
        lines.append("| %d | %g | %.3f | %.3f / %.3f / %.3f | %.0f |" % (
            l["procs"], l["delay_ms"], l["round_trip_ms"], l["ping_least_ms"], l["ping_median_ms"], l["ping_p90_ms"],
            l["rate_mb_s"]))
    lines += ["", "## Times\n",
              "Seconds per sweep (and against no delay). Received: bytes the busiest rank's link took in per sweep "
              "(frames, headers and acknowledgements included); bound: the rows it does not hold, (n − its rows)·n·4 "
              "bytes, and that over the links' rate (the median of all probes with as many hosts).\n",
              "| P | n | delay (ms) | sweep (s) | × no delay | sweep, binomial tree (s) | × no delay | step by step (s) "
              "| × no delay | sweep's time in broadcasts | received (MB) | bound (MB) | bound (s) | sweep / bound |",
              "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for t in times:
        lines.append("| %d | %d | %g | %s | %s | %s | %s | %s | %s | %s | %s | %.1f | %.3f | %s |" % (
            t["procs"], t["n"], t["delay_ms"], cell(t, "tsp_ring", "%.3f"), cell(t, "tsp_ring_ratio", "%.2f"),
            cell(t, "sched_binomial", "%.3f"), cell(t, "sched_binomial_ratio", "%.2f"), cell(t, "auto", "%.2f"),
            cell(t, "auto_ratio", "%.2f"), cell(t, "tsp_ring_share", "%.0f %%"),
            cell(t, "tsp_ring_received_mb", "%.1f"), t["bound_mb"], t["bound_s"],
            "%.2f" % (t["tsp_ring"] / t["bound_s"]) if "tsp_ring" in t else "–"))
    lines += ["", "Every run of the same n gave the same result (checksum): %s.\n"
              % ("yes" if identical_results(runs) else "NO"), "![seconds against delay](links.png)\n"]
    return "\n".join(lines)


def plot(folder, times):
    data = os.path.join(folder, "links.dat")
    panels = sorted({(t["procs"], t["n"]) for t in times})
    with open(data, "w") as out:
        for procs, n in panels:
            out.write("# P = %d, n = %d\n" % (procs, n))
            for t in (t for t in times if (t["procs"], t["n"]) == (procs, n)):
                out.write("%g %s %.5f\n" % (t["delay_ms"], " ".join(
                    "%.5f" % t[a] if a in t else "NaN" for _, a, _ in FORMS), t["bound_s"]))
            out.write("\n\n")
    curves = ", ".join("'%s' index I using 1:%d with linespoints title '%s'" % (data, c + 2, title)
                       for c, (_, _, title) in enumerate(FORMS)) + \
        ", '%s' index I using 1:%d with lines dashtype 2 title 'link-bandwidth bound'" % (data, len(FORMS) + 2)
    script = "\n".join(["set terminal pngcairo size 1000,800", "set output '%s'" % os.path.join(folder, "links.png"),
                        "set multiplot layout 2,2", "set logscale y", "set xlabel 'added delay, one way (ms)'",
                        "set ylabel 'seconds per sweep'", "set key top left"] +
                       ["I = %d\nset title 'P = %d, n = %d'\nplot %s" % (i, p, n, curves)
                        for i, (p, n) in enumerate(panels)] + ["unset multiplot"])
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    os.remove(data)


def main():
    with open(sys.argv[1]) as lines:
        entries = [json.loads(line) for line in lines if line.strip()]
    runs = [e for e in entries if e["kind"] == "run"]
    probes = [e for e in entries if e["kind"] == "probe"]
    links = link_rows(probes)
    times = time_rows(runs, probes)
    with open(os.path.join(sys.argv[2], "links.md"), "w") as out:
        written = datetime.datetime.fromtimestamp(os.path.getmtime(sys.argv[1]), datetime.timezone.utc)
        out.write(markdown(links, times, runs, written.strftime("%Y-%m-%d %H:%M UTC")))
    with open(os.path.join(sys.argv[2], "links.json"), "w") as out:
        json.dump({"links": links, "times": times}, out, indent=1)
    plot(sys.argv[2], times)


if __name__ == "__main__":
    main()
