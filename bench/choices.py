"""What each of the sweep's choices that can be turned off from outside gains: the sweep as the
program runs it against the same build with that one choice turned off, side by side.

usage: choices.py --build BUILD_FOLDER --out RESULTS_FOLDER [--rounds 9] [--procs 8] [--launcher mpiexec.mpich]

The choices, each turned off alone:
  ring      MPICH's own choice of broadcast (MPIR_CVAR_IBCAST_INTRA_ALGORITHM=auto) for the ring
  eager     UCX's own rendezvous threshold (UCX_RNDV_THRESH=auto) for rows sent eagerly
  binding   the ranks unbound, where the program's pages bind them with -bind-to core
  batches   the step-by-step form (floyd_scaling's "literal": one blocking broadcast a step and
            the sweep's kernel through that one step) for batches broadcast a batch ahead
Each round runs every case once, in a new random order (floyd_scaling, its median of a few
sweeps); a case's ratio is the median over the rounds of its time against the same round's time
of the sweep as it is. Writes RESULTS_FOLDER/choices.md.
"""
import argparse
import datetime
import json
import os
import random
import statistics
import subprocess

from timeline import processor  # bench/timeline.py, beside this script

# The sizes at P ranks, each with floyd_scaling's repetitions of the sweep as it is.
SIZES = [(4096, 5), (2048, 9)]


def cases(procs):
    """(choice turned off, n, processes, repetitions, how to run it) of every case, the sweep as it is first."""
    sweep = {"env": {}, "bind": True, "form": []}
    step_by_step = dict(sweep, form=["literal"])
    made = []
    for n, repetitions in SIZES:
        made.append(("as it is", n, procs, repetitions, sweep))
        made.append(("ring", n, procs, repetitions, dict(sweep, env={"MPIR_CVAR_IBCAST_INTRA_ALGORITHM": "auto"})))
        made.append(("eager", n, procs, repetitions, dict(sweep, env={"UCX_RNDV_THRESH": "auto"})))
        made.append(("binding", n, procs, repetitions, dict(sweep, bind=False)))
        made.append(("batches", n, procs, 1, step_by_step))
    # On one rank the step-by-step form takes seconds a round at n = 2048 already.
    made.append(("as it is", 2048, 1, 9, sweep))
    made.append(("batches", 2048, 1, 1, step_by_step))
    return made


def seconds(build, launcher, n, procs, repetitions, case):
    command = [launcher] + (["-bind-to", "core"] if case["bind"] else []) + [
        "-n", str(procs), os.path.join(build, "bench", "floyd_scaling"), str(n), str(repetitions)] + case["form"]
    out = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True,
                         env=dict(os.environ, **case["env"]), timeout=900).stdout
    line = json.loads([text for text in out.splitlines() if text.startswith("{")][-1])
    return line["seconds"], line["checksum"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--procs", type=int, default=8)
    parser.add_argument("--launcher", default="mpiexec.mpich")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    started = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    load = os.getloadavg()[0]
    all_cases = cases(args.procs)
    times = {index: [] for index in range(len(all_cases))}
    checksums = {}
    for round_number in range(args.rounds):
        order = list(range(len(all_cases)))
        random.shuffle(order)
        for index in order:
            name, n, p, repetitions, case = all_cases[index]
            taken, checksum = seconds(build, args.launcher, n, p, repetitions, case)
            if checksums.setdefault(n, checksum) != checksum:
                raise SystemExit("%s at n = %d, P = %d: another result than the sweep's" % (name, n, p))
            times[index].append(taken)
            print("round %d: %s n=%d P=%d %.4f s" % (round_number + 1, name, n, p, taken), flush=True)

    write_results(args, started, load, all_cases, times)


def write_results(args, started, load, all_cases, times):
    """choices.md: each case's median time and its time against the sweep as it is, round by round."""
    rows = []
    for index, (name, n, p, _, _) in enumerate(all_cases):
        if name == "as it is":
            continue
        base = next(i for i, c in enumerate(all_cases) if c[0] == "as it is" and c[1] == n and c[2] == p)
        ratios = sorted(off / on for off, on in zip(times[index], times[base]))
        rows.append("| %s | %d | %d | %.4f s | %.4f s | %s |" % (
            name, n, p, statistics.median(times[base]), statistics.median(times[index]),
            ", ".join("%.2f" % ratio for ratio in ratios)))
    with open(os.path.join(args.out, "choices.md"), "w") as page:
        page.write("# The sweep with one choice turned off\n\n")
        page.write("Measured %s on %s, %d cores, load average %.1f at the start, by `bench/choices.py --build %s "
                   "--out %s --rounds %d --procs %d --launcher %s` (`floyd_scaling`, MPICH).\n\n" % (
                       started, processor(), os.cpu_count(), load, args.build, args.out, args.rounds, args.procs, args.launcher))
        page.write("Every case ran once a round, in a new random order each round. The times are medians over "
                   "the rounds; a ratio is a round's time of the case against the same round's time of the sweep "
                   "as it is (above 1: the choice gains), sorted. Every case's result is the sweep's, checked by "
                   "checksum. What the cases are: the head of bench/choices.py; the medians of the ratios: "
                   "docs/performance.md.\n\n")
        page.write("| turned off | n | P | the sweep as it is | with it off | the rounds' ratios |\n")
        page.write("|---|---|---|---|---|---|\n")
        page.write("\n".join(rows) + "\n")

if __name__ == "__main__":
    main()
