#!/usr/bin/env python3
"""Runs parallel_floyd under the MPI launcher with its input piped, captures every rank's
output on its own, and checks the whole console of the run: the exact format, the blocks
against the partition rule, and the result against a serial Floyd-Warshall of the printed
initial matrix. With --input and --expect-error it checks a run that must stop instead."""

import argparse
import glob
import os
import re
import subprocess
import sys
import tempfile

FIELD = 7  # each printed entry is right-aligned in seven characters
NO_EDGE = -1
MAX_WEIGHT = 32768


class CheckFailed(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


def launcher_is_open_mpi(launcher):
    version = subprocess.run([launcher, "--version"], capture_output=True, text=True)
    return "Open MPI" in version.stdout + version.stderr or "OpenRTE" in version.stdout


def launch(args, input_text, outdir):
    """Runs the job; returns its exit status and each rank's (stdout, stderr), by rank."""
    open_mpi = launcher_is_open_mpi(args.launcher)
    command = [args.launcher, args.numproc_flag, str(args.procs)] + args.preflags.replace(";", " ").split()
    if open_mpi:
        # nocopy: the ranks' output goes to the files only, as under MPICH, so that what the
        # launcher itself says is not buried under it.
        command += ["--output-filename", outdir + ":nocopy", "--timeout", str(args.timeout)]
    else:
        command += ["-outfile-pattern", os.path.join(outdir, "out.%r"),
                    "-errfile-pattern", os.path.join(outdir, "err.%r")]
    command += args.launcher_args.split() + [args.program]
    environment = dict(os.environ, MPIEXEC_TIMEOUT=str(args.timeout))
    job = subprocess.run(command, input=input_text, capture_output=True, text=True,
                         timeout=args.timeout + 30, env=environment)
    return job.returncode, rank_outputs(outdir, open_mpi), job.stdout + job.stderr


def rank_outputs(outdir, open_mpi):
    def read(path):
        with open(path, encoding="utf-8", errors="replace") as stream:
            return stream.read()

    outputs = {}
    if open_mpi:
        for folder in glob.glob(os.path.join(outdir, "*", "rank.*")):
            rank = int(folder.rsplit(".", 1)[1])
            files = [os.path.join(folder, name) for name in ("stdout", "stderr")]
            outputs[rank] = tuple(read(f) if os.path.exists(f) else "" for f in files)
    else:
        for path in glob.glob(os.path.join(outdir, "out.*")):
            rank = int(path.rsplit(".", 1)[1])
            error = os.path.join(outdir, "err.%d" % rank)
            outputs[rank] = (read(path), read(error) if os.path.exists(error) else "")
    return outputs


def rows_of_ranks(n, procs):
    """The partition rule: each rank in turn takes the rows left over the ranks left."""
    rows, first = [], 0
    for q in range(procs):
        rows.append((n - first) // (procs - q))
        first += rows[-1]
    return rows


def parse_row(line, n, where):
    expect(len(line) == FIELD * n, "%s: %r is not %d fields of %d characters" % (where, line, n, FIELD))
    values = []
    for j in range(n):
        field = line[FIELD * j:FIELD * (j + 1)]
        expect(re.fullmatch(r" *-?\d+", field) is not None, "%s: field %r is no number" % (where, field))
        value = int(field)
        expect("%7d" % value == field, "%s: field %r is not right-aligned" % (where, field))
        values.append(value)
    return values


class Lines:
    """The lines of one rank's output, taken in order."""

    def __init__(self, text, who):
        expect(text == "" or text.endswith("\n"), "%s: output does not end with a line end" % who)
        self.lines, self.position, self.who = text.split("\n")[:-1], 0, who

    def take(self, expected=None, pattern=None):
        expect(self.position < len(self.lines),
               "%s: output ends early, expected %r" % (self.who, expected or pattern))
        line = self.lines[self.position]
        self.position += 1
        if expected is not None:
            expect(line == expected, "%s: line %d is %r, expected %r" % (self.who, self.position, line, expected))
        if pattern is not None:
            expect(re.fullmatch(pattern, line), "%s: line %d is %r, expected %s" % (self.who, self.position, line, pattern))
        return line

    def matrix(self, rows, n):
        return [parse_row(self.take(), n, "%s line %d" % (self.who, self.position)) for _ in range(rows)]

    def end(self):
        expect(self.position == len(self.lines),
               "%s: unexpected output from line %d: %r" % (self.who, self.position + 1, self.lines[self.position:][:3]))


def serial_floyd(matrix):
    n = len(matrix)
    result = [row[:] for row in matrix]
    for k in range(n):
        pivot = result[k]
        for i in range(n):
            row = result[i]
            through = row[k]
            if through == NO_EDGE:
                continue
            for j in range(n):
                if pivot[j] != NO_EDGE:
                    candidate = through + pivot[j]
                    if row[j] == NO_EDGE or candidate < row[j]:
                        row[j] = candidate
    return result


def check_graph(matrix):
    for i, row in enumerate(matrix):
        for j, value in enumerate(row):
            if i == j:
                expect(value == 0, "initial matrix: diagonal entry %d is %d" % (i, value))
            else:
                expect(value == NO_EDGE or 1 <= value <= MAX_WEIGHT,
                       "initial matrix: entry (%d, %d) = %d is no weight" % (i, j, value))


def check_run(args, status, outputs):
    n, procs = args.vertices, args.procs
    expect(status == 0, "exit status %d" % status)
    expect(sorted(outputs) == list(range(procs)),
           "the launcher started ranks %s, not %d processes" % (sorted(outputs), procs))
    for rank, (_, error) in outputs.items():
        expect(error == "", "rank %d wrote to standard error: %r" % (rank, error[:200]))

    root = Lines(outputs[0][0], "rank 0")
    root.take("Parallel Floyd algorithm")
    root.take("Enter the number of vertices: Initial adjacency matrix:")
    initial = root.matrix(n, n)
    root.take("Result matrix: ")
    result = root.matrix(n, n)
    time_line = root.take(pattern=r"Time: +\d+\.\d{5}")
    expect(time_line == "Time: %10.5f" % float(time_line[6:]), "time line %r is not %%10.5f" % time_line)
    root.end()

    check_graph(initial)
    expected = serial_floyd(initial)
    expect(result == expected, "result matrix differs from the serial Floyd-Warshall of the initial matrix")

    rows, first = rows_of_ranks(n, procs), 0
    for rank in range(procs):
        if rank > 0:
            lines = Lines(outputs[rank][0], "rank %d" % rank)
            for phase in (initial, expected):
                lines.take("ProcRank = %d" % rank)
                lines.take("Proc rows:")
                block = lines.matrix(rows[rank], n)
                expect(block == phase[first:first + rows[rank]],
                       "rank %d printed rows that are not rows %d..%d" % (rank, first, first + rows[rank] - 1))
            lines.end()
        first += rows[rank]


def check_stop(args, status, outputs):
    expect(status == args.expect_status, "exit status %d, expected %d" % (status, args.expect_status))
    expect(sorted(outputs) == list(range(args.procs)),
           "the launcher started ranks %s, not %d processes" % (sorted(outputs), args.procs))
    error = outputs[0][1]
    expect(re.search(args.expect_error, error), "rank 0's standard error %r lacks %r" % (error, args.expect_error))
    expect(len(error.strip().split("\n")) == 1, "rank 0 wrote more than one message: %r" % error)
    root = Lines(outputs[0][0], "rank 0")
    root.take("Parallel Floyd algorithm")
    expect(root.take().startswith("Enter the number of vertices: "), "rank 0: no prompt")
    root.end()
    for rank in range(1, args.procs):
        expect(outputs[rank] == ("", ""), "rank %d printed %r" % (rank, outputs[rank]))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--numproc-flag", default="-n")
    parser.add_argument("--preflags", default="", help="launcher flags, separated by blanks or semicolons (a CMake list)")
    parser.add_argument("--launcher-args", default="", help="further launcher flags for this run")
    parser.add_argument("--program", required=True)
    parser.add_argument("--procs", type=int, required=True)
    parser.add_argument("--vertices", type=int, help="the count to type; the run must succeed")
    parser.add_argument("--input", help="the text to type instead; the run must stop")
    parser.add_argument("--expect-status", type=int, default=1)
    parser.add_argument("--expect-error", default=".", help="pattern rank 0's standard error must hold")
    parser.add_argument("--timeout", type=int, default=60)
    args = parser.parse_args()

    input_text = args.input if args.input is not None else "%d\n" % args.vertices
    with tempfile.TemporaryDirectory() as outdir:
        status, outputs, launcher_text = launch(args, input_text, outdir)
        try:
            if args.input is not None:
                check_stop(args, status, outputs)
            else:
                check_run(args, status, outputs)
        except CheckFailed as failure:
            print("FAILED: %s" % failure)
            print("launcher said: %r" % launcher_text[:2000])
            for rank in sorted(outputs):
                print("--- rank %d stdout ---\n%s--- rank %d stderr ---\n%s" % (rank, outputs[rank][0][:3000], rank, outputs[rank][1][:3000]))
            return 1
    print("passed: %d processes, input %r" % (args.procs, input_text))
    return 0


if __name__ == "__main__":
    sys.exit(main())
