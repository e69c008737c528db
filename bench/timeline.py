#!/usr/bin/env python3
"""The sweep's per-rank timeline against the machine's ceiling, in one sitting:
bench/timeline.py --build BUILD_FOLDER [--out bench/results] [--n 4096] [--procs 8] [--rounds 3]
bench/timeline.py --events FILE --name NAME [--made-by COMMAND] [--out bench/results]
Each round runs the timeline driver at P ranks, bound to cores 0..P-1, and, as the ceiling, P
independent one-rank sweeps pinned to the same cores at once. The round of median sweep time gives
the figures (what each rank spent on what, the rows waited for and whose, the owners' critical
paths, the rows' hops around the ring), written to OUT/timeline-nN.md, and the plot, ranks against
time, OUT/timeline-nN.png. With --events, the figures and plot of a timeline that floyd_timeline wrote
to FILE elsewhere (over delayed links, say), as OUT/NAME.md and OUT/NAME.png."""
import argparse
import collections
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def last_json_line(text):
    return json.loads([line for line in text.splitlines() if line.startswith("{")][-1])


def read_events(path):
    """The header's figures and the events: (rank, kind, work, batch, row, owner, begin, end) each."""
    with open(path) as data:
        words = data.readline().split()[1:]
        header = {words[i]: float(words[i + 1]) for i in range(0, len(words), 2)}
        events = [(int(f[0]), f[1], f[2], int(f[3]), int(f[4]), int(f[5]), float(f[6]), float(f[7]))
                  for f in (line.split("\t") for line in data if not line.startswith("#"))]
    return header, events


def spent(events, procs):
    """Per rank, seconds per kind of time: the kernel calls by the sweep's work, the copies, the
    broadcast calls (start, progress, waits: for a lower rank's row while bringing own rows up, or
    for a batch)."""
    shares = [collections.Counter() for _ in range(procs)]
    for rank, kind, work, _, _, _, begin, end in events:
        if kind == "relax":
            shares[rank]["relax " + work] += end - begin
        elif kind == "wait":
            shares[rank]["wait " + ("before own rows" if work == "ahead" else "for a batch")] += end - begin
        elif kind != "arrival":
            shares[rank][kind] += end - begin
        shares[rank]["~last end"] = max(shares[rank]["~last end"], end)
    return shares


def waits_by_owner(events, procs):
    """Seconds waited, summed over the ranks, by how many ring hops the row came from its owner."""
    found = collections.Counter()
    for rank, kind, _, _, _, owner, begin, end in events:
        if kind == "wait":
            found[(rank - owner) % procs] += end - begin
    return found


def critical_paths(events):
    """Per batch, the longest of its owners' times from starting to bring its rows up (waits for lower
    ranks' rows included) to sending the last of them."""
    first, last = {}, {}
    for rank, kind, work, batch, _, owner, begin, end in events:
        if work == "ahead" and kind != "arrival":
            first[(batch, rank)] = min(first.get((batch, rank), begin), begin)
            if kind == "start" and owner == rank:
                last[(batch, rank)] = max(last.get((batch, rank), end), end)
    paths = collections.defaultdict(float)
    for (batch, rank), end in last.items():
        paths[batch] = max(paths[batch], end - first[(batch, rank)])
    return paths


def hop_delays(events, procs):
    """Median seconds from a row's arrival at one rank of the ring to its arrival at the next, by hop
    (hop 1: from the owner's start to the first rank's arrival)."""
    seen, owners = {}, {}
    for rank, kind, _, _, row, owner, _, end in events:
        if (kind == "arrival" and rank != owner) or (kind == "start" and rank == owner):
            seen[(row, rank)] = end
            owners[row] = owner
    delays = collections.defaultdict(list)
    for row, owner in owners.items():
        for hop in range(1, procs):
            here, before = (owner + hop) % procs, (owner + hop - 1) % procs
            if (row, here) in seen and (row, before) in seen:
                delays[hop].append(seen[(row, here)] - seen[(row, before)])
    return {hop: statistics.median(values) for hop, values in delays.items()}


COLOURS = {"relax behind": "#2e8b57", "relax ahead": "#1f4fd8", "relax finish": "#7aa0ff", "copy": "#999999",
           "start": "#ff9900", "progress": "#ffcc00", "wait": "#d62728"}


def plot(events, header, path, window):
    """Ranks against time, one bar per event, coloured by kind; the second panel zooms into window."""
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "events.dat")
        with open(data, "w") as out:
            for name in COLOURS:
                out.write("# %s\n" % name)
                for rank, kind, work, _, _, _, begin, end in events:
                    label = "relax " + work if kind == "relax" else kind
                    if label == name and end > begin:
                        out.write("%.7f %d %.7f\n" % (begin * 1e3, rank, (end - begin) * 1e3))
                out.write("\n\n")
        layers = ", ".join("'%s' index %d using 1:2:3:(0) with vectors nohead lw 9 lc rgb '%s' title '%s'"
                           % (data, i, colour, name) for i, (name, colour) in enumerate(COLOURS.items()))
        script = """
set terminal pngcairo size 1400,900 font ",11"
set output '{out}'
set multiplot layout 2,1 title 'One sweep, n = {n}, {p} ranks: what each rank does when ({seconds:.3f} s)'
set ylabel 'rank'
set xlabel 'ms since the sweep began'
set yrange [-0.6:{top}]
set ytics 1
set key outside right
set grid x
plot {layers}
set title 'the same, {lo:.1f} to {hi:.1f} ms'
set xrange [{lo}:{hi}]
plot {layers}
unset multiplot
""".format(out=path, n=int(header["n"]), p=int(header["procs"]), seconds=header["seconds"], top=header["procs"] - 0.4,
           layers=layers, lo=window[0] * 1e3, hi=window[1] * 1e3)
        script_path = os.path.join(folder, "timeline.gp")
        with open(script_path, "w") as out:
            out.write(script)
        subprocess.run(["gnuplot", script_path], check=True)


def timeline_round(build, n, procs, folder, index):
    path = os.path.join(folder, "round%d.tsv" % index)
    cores = ",".join(str(i) for i in range(procs))
    subprocess.run(["mpiexec.mpich", "-n", str(procs), "-bind-to", "user:" + cores,
                    os.path.join(build, "bench", "floyd_timeline"), str(n), "3", path],
                   check=True, stdout=subprocess.DEVNULL)
    return path


def ceiling_round(build, n, procs):
    """The slowest of procs one-rank sweeps run at once, sweep i pinned to core i."""
    driver = os.path.join(build, "bench", "floyd_scaling")
    jobs = [subprocess.Popen(["taskset", "-c", str(i), driver, str(n), "1"], stdout=subprocess.PIPE, text=True)
            for i in range(procs)]
    return max(last_json_line(job.communicate()[0])["seconds"] for job in jobs)


def measured(args):
    """The rounds of timeline and ceiling: the events of the round of median time and the ceiling's share
    of one rank (the median over the rounds)."""
    with tempfile.TemporaryDirectory() as folder:
        rounds = []
        for r in range(args.rounds):
            path = timeline_round(args.build, args.n, args.procs, folder, r)
            rounds.append((read_events(path), ceiling_round(args.build, args.n, args.procs)))
    rounds.sort(key=lambda item: item[0][0]["seconds"])
    (header, events), _ = rounds[len(rounds) // 2]
    return header, events, statistics.median(c for _, c in rounds) / args.procs


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build")
    parser.add_argument("--out", default=os.path.join(HERE, "results"))
    parser.add_argument("--n", type=int, default=4096)
    parser.add_argument("--procs", type=int, default=8)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--events", help="read the events a run wrote there instead, with no ceiling beside them")
    parser.add_argument("--name", help="the results' name (default timeline-nN)")
    parser.add_argument("--made-by", default="bench/timeline.py --events FILE",
                        help="with --events, the command that made the run, for the results' first line")
    args = parser.parse_args()
    # Before the measurement, which takes minutes: the plot needs gnuplot.
    if shutil.which("gnuplot") is None:
        parser.error("gnuplot is not installed, and the plot needs it (Debian's package gnuplot-nox)")
    if args.events:
        header, events = read_events(args.events)
        command = args.made_by
        summary = "The sweep took %.4f s (the median of the sweeps of the run)." % header["seconds"]
    elif args.build:
        header, events, ceiling = measured(args)
        command = "bench/timeline.py --build %s --n %d --procs %d --rounds %d" % (args.build, args.n, args.procs,
                                                                                args.rounds)
        summary = ("The sweep took %.4f s (the round of median time; each round the median of 3 sweeps); the "
                   "ceiling's share of one rank, the slowest of %d independent one-rank sweeps / %d (median of the "
                   "rounds), %.4f s: %.0f %% of the ceiling."
                   % (header["seconds"], args.procs, args.procs, ceiling, 100 * ceiling / header["seconds"]))
    else:
        parser.error("give --build or --events")
    n, procs, seconds = int(header["n"]), int(header["procs"]), header["seconds"]
    name = args.name or "timeline-n%d" % n
    lines = ["Measured on %s, %s, load average %.1f, by `%s`."
             % (time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), processor(), os.getloadavg()[0], command), "",
             summary, ""]
    # Per rank: the kinds of time, the wait in the closing barrier for the last rank to end, the rest.
    rows = []
    for share in spent(events, procs):
        last_end = share.pop("~last end")
        share["end barrier"] = seconds - last_end
        share["rest"] = last_end - sum(v for k, v in share.items() if k != "end barrier")
        rows.append(share)
    kinds = sorted({k for s in rows for k in s} - {"end barrier", "rest"}) + ["end barrier", "rest"]
    lines.append("| rank | " + " | ".join(kinds) + " |")
    lines.append("|---" * (len(kinds) + 1) + "|")
    for rank, share in enumerate(rows):
        lines.append("| %d | " % rank + " | ".join("%.1f" % (1e3 * share[k]) for k in kinds) + " |")
    lines.append("| mean | " + " | ".join("%.1f" % (1e3 * statistics.mean(s[k] for s in rows)) for k in kinds) + " |")
    lines += ["", "(ms per rank)", ""]
    waits = waits_by_owner(events, procs)
    lines.append("- Waits summed over the ranks, by ring hops from the row's owner (ms): "
                 + ", ".join("%d: %.1f" % (h, 1e3 * waits[h]) for h in sorted(waits)))
    paths = critical_paths(events)
    lines.append("- The owners' critical path per batch (ms): median %.2f, largest %.2f"
                 % (1e3 * statistics.median(paths.values()), 1e3 * max(paths.values())))
    hops = hop_delays(events, procs)
    lines.append("- Median ms per ring hop: " + ", ".join("%d: %.3f" % (h, 1e3 * hops[h]) for h in sorted(hops)))
    progress = sorted(end - begin for _, kind, _, _, _, _, begin, end in events if kind == "progress")
    lines.append("- Calls that move the broadcasts on: %d, microseconds each: tenth percentile %.1f, median %.1f, "
                 "ninetieth percentile %.1f" % (len(progress), 1e6 * progress[len(progress) // 10],
                                                 1e6 * statistics.median(progress), 1e6 * progress[9 * len(progress) // 10]))
    with open(os.path.join(args.out, name + ".md"), "w") as out:
        out.write("\n".join(lines) + "\n")
    print("\n".join(lines))
    middle = seconds / 2
    plot(events, header, os.path.join(args.out, name + ".png"),
         (middle, middle + 8 * seconds * header["batch"] / n))


def processor():
    """The processor's name, family and model, from /proc/cpuinfo."""
    found = {}
    with open("/proc/cpuinfo") as info:
        for line in info:
            key, _, value = line.partition(":")
            found.setdefault(key.strip(), value.strip())
    return "%s (family %s, model %s)" % (found.get("model name"), found.get("cpu family"), found.get("model"))


if __name__ == "__main__":
    sys.exit(main())
