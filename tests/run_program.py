#!/usr/bin/env python3
"""Runs parallel_floyd under the MPI launcher with its input piped, captures every rank's
output on its own, and checks the whole console of the run: the exact format, the blocks
against the partition rule, and the result against a serial Floyd-Warshall of the printed
initial matrix. With --input it checks a run that must stop instead: its status, rank 0's
one message, and that nothing else was printed. --kill-rank kills one rank mid-run and
checks that the job ends; --close-streams starts one process without the launcher with
some of its standard streams closed. --full-output puts the standard output of some ranks on
/dev/full; --slow-reader makes the one process's a non-blocking pipe that is read late.
--wrong-launcher checks that every process of another MPI's launcher stops with a message.
--stalled-finalize preloads into every rank a library whose MPI_Finalize never returns: the run
must still end, as it would have, and the launcher must not report an abnormal end.
--rank-files, --merged and --console check a run some other launcher made: each rank's output
in a file of its own, all ranks' lines merged into one file in whatever order they arrived, or
in the order the program prints them on one console."""

import argparse
import codecs
import collections
import glob
import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import time

from partition import rows_of_ranks

FIELD = 7  # each printed entry is right-aligned in seven characters
NO_EDGE = -1
MAX_WEIGHT = 32768
# What a launcher says when a process ended abnormally. Open MPI's launcher reports every
# non-zero exit status, also of a job that "terminated normally"; MPICH's says nothing then.
ABNORMAL_END = re.compile(r"BAD TERMINATION|signal|MPI_ABORT|Segmentation|core dump|killed", re.IGNORECASE)
TIME_LINE = r"Time: +\d+\.\d{5}"
ROW_LINE = r"[ \d-]+"  # a matrix row has only digits, blanks and minus signs
KILLED_JOB_ENDS = 10  # seconds within which a job must end once one of its ranks is killed
LOST_OUTPUT = "Cannot write the standard output on rank %d: No space left on device\n"
LOST_OUTPUT_STATUS = 4


class CheckFailed(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise CheckFailed(message)


def launcher_is_open_mpi(launcher):
    version = subprocess.run([launcher, "--version"], capture_output=True, text=True)
    return "Open MPI" in version.stdout + version.stderr or "OpenRTE" in version.stdout


def job_environment(args):
    """The environment of the job; --memory-limit-mb lowers the allocation limit: through
    the sanitizer's allocator in a sanitized build (which cannot run under an address-space
    limit), through the address-space limit otherwise."""
    environment = dict(os.environ, MPIEXEC_TIMEOUT=str(args.timeout))
    if args.memory_limit_mb and os.environ.get("FLOYD_SANITIZED"):
        environment["ASAN_OPTIONS"] = "%s:allocator_may_return_null=1:max_allocation_size_mb=%d" % (
            environment.get("ASAN_OPTIONS", ""), args.memory_limit_mb)
    if args.stalled_finalize and os.environ.get("FLOYD_SANITIZED"):
        # The sanitizer's runtime would otherwise refuse to come after a preloaded library.
        environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    return environment


def limit_address_space(args):
    if args.memory_limit_mb and not os.environ.get("FLOYD_SANITIZED"):
        limit = args.memory_limit_mb * 1024 * 1024
        return lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return None


def launch(args, input_text, outdir):
    """Runs the job; returns its exit status, each rank's (stdout, stderr) by rank, and what
    the launcher itself printed."""
    open_mpi = launcher_is_open_mpi(args.launcher)
    command = [args.launcher, args.numproc_flag, str(args.procs)] + args.preflags.replace(";", " ").split()
    if open_mpi:
        # nocopy: the ranks' output goes to the files only, as under MPICH, so that what the
        # launcher itself says is not buried under it.
        command += ["--output-filename", outdir + ":nocopy", "--timeout", str(args.timeout)]
    else:
        command += ["-outfile-pattern", os.path.join(outdir, "out.%r"),
                    "-errfile-pattern", os.path.join(outdir, "err.%r")]
    command += args.launcher_args.split() + full_output_wrapper(args) + args.wrapper.split() + program_command(args)
    # The input comes from a file, so it is all there before the job starts.
    typed = os.path.join(outdir, "typed")
    with open(typed, "w") as stream:
        stream.write(input_text)
    with open(typed) as stream:
        job = subprocess.Popen(command, stdin=stream, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, env=job_environment(args), preexec_fn=limit_address_space(args))
    killed = kill_rank_when_running(job, args, outdir, open_mpi) if args.kill_rank is not None else None
    launcher_text, _ = job.communicate(timeout=args.timeout + 30)
    if killed is not None:
        ending = time.monotonic() - killed
        expect(ending < KILLED_JOB_ENDS, "the job went on for %.1f s after a rank was killed" % ending)
    return job.returncode, rank_outputs(outdir, open_mpi), launcher_text


def program_command(args):
    """The program, under the emulator when it is built for another architecture, with the stalled
    MPI_Finalize preloaded when asked for (set by the emulator for the program it runs)."""
    if not args.stalled_finalize:
        return args.emulator.split() + [args.program]
    preload = "LD_PRELOAD=" + args.stalled_finalize
    if args.emulator:
        return args.emulator.split() + ["-E", preload, args.program]
    return ["env", preload, args.program]


def lost_ranks(args):
    """The ranks whose standard output goes to /dev/full."""
    if args.full_output == "all":
        return set(range(args.procs))
    return {int(rank) for rank in args.full_output.split(",")} if args.full_output else set()


def full_output_wrapper(args):
    """A shell that starts the ranks of lost_ranks with their standard output on /dev/full."""
    if not args.full_output:
        return []
    ranks = ",".join(str(rank) for rank in sorted(lost_ranks(args)))
    script = ('case ",%s," in *",${PMI_RANK:-$OMPI_COMM_WORLD_RANK},"*) exec "$0" "$@" >/dev/full;; esac; '
              'exec "$0" "$@"' % ranks)
    return ["sh", "-c", script]


def descends_from(pid, ancestor):
    while pid > 1:
        try:
            with open("/proc/%d/stat" % pid) as stat:
                pid = int(stat.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            return False
        if pid == ancestor:
            return True
    return False


def runs_program(pid, program):
    """Whether the process runs the program: its command line names it, first or, under an
    emulator (which is then the process's executable), as the emulator's argument."""
    with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
        words = cmdline.read().split(b"\0")
    return any(os.path.realpath(os.fsdecode(word)) == program for word in words if word)


def find_rank_process(job, program, rank):
    """The pid of this job's process of the given rank, or None while it has not started."""
    program = os.path.realpath(program)
    marks = [b"PMI_RANK=%d" % rank, b"OMPI_COMM_WORLD_RANK=%d" % rank]
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or not descends_from(int(entry), job.pid):
            continue
        try:
            if not runs_program(int(entry), program):
                continue
            with open("/proc/%s/environ" % entry, "rb") as environ:
                variables = environ.read().split(b"\0")
        except OSError:
            continue
        if any(mark in variables for mark in marks):
            return int(entry)
    return None


def kill_rank_when_running(job, args, outdir, open_mpi):
    """Once rank 0 prints the initial matrix, kills the chosen rank with SIGKILL."""
    deadline = time.monotonic() + args.timeout
    while time.monotonic() < deadline:
        outputs = rank_outputs(outdir, open_mpi)
        if "Initial adjacency matrix:" in outputs.get(0, ("", ""))[0]:
            pid = find_rank_process(job, args.program, args.kill_rank)
            if pid is not None:
                time.sleep(args.kill_after)
                os.kill(pid, signal.SIGKILL)
                return time.monotonic()
        time.sleep(0.05)
    raise CheckFailed("rank 0 never printed the initial matrix")


def rank_outputs(outdir, open_mpi):
    """Each rank's (stdout, stderr); a rank that writes nothing to a stream may leave no file of it."""
    def read(path):
        if not os.path.exists(path):
            return ""
        with open(path, encoding="utf-8", errors="replace") as stream:
            return stream.read()

    files = {}
    if open_mpi:
        for folder in glob.glob(os.path.join(outdir, "*", "rank.*")):
            files[int(folder.rsplit(".", 1)[1])] = [os.path.join(folder, name) for name in ("stdout", "stderr")]
    else:
        for path in glob.glob(os.path.join(outdir, "out.*")) + glob.glob(os.path.join(outdir, "err.*")):
            rank = int(path.rsplit(".", 1)[1])
            files[rank] = [os.path.join(outdir, "%s.%d" % (stream, rank)) for stream in ("out", "err")]
    return {rank: tuple(read(path) for path in paths) for rank, paths in files.items()}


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
    """Floyd-Warshall with no path as a length longer than any path, which spares the inner loop
    every test for it."""
    n = len(matrix)
    infinite = MAX_WEIGHT * n + 1
    result = [[infinite if value == NO_EDGE else value for value in row] for row in matrix]
    columns = range(n)
    for k in columns:
        pivot = result[k]
        for row in result:
            through = row[k]
            if through == infinite:
                continue
            for j in columns:
                candidate = through + pivot[j]
                if candidate < row[j]:
                    row[j] = candidate
    return [[NO_EDGE if value >= infinite else value for value in row] for row in result]


def check_time_line(line):
    expect(line == "Time: %10.5f" % float(line[6:]), "time line %r is not %%10.5f" % line)


def check_graph(matrix):
    for i, row in enumerate(matrix):
        for j, value in enumerate(row):
            if i == j:
                expect(value == 0, "initial matrix: diagonal entry %d is %d" % (i, value))
            else:
                expect(value == NO_EDGE or 1 <= value <= MAX_WEIGHT,
                       "initial matrix: entry (%d, %d) = %d is no weight" % (i, j, value))


def check_run(args, status, outputs):
    """A whole run; the ranks of lost_ranks print nothing and end with the one message."""
    n, procs, lost = args.vertices, args.procs, lost_ranks(args)
    expect(status == (LOST_OUTPUT_STATUS if lost else 0), "exit status %d" % status)
    expect(sorted(outputs) == list(range(procs)),
           "the launcher started ranks %s, not %d processes" % (sorted(outputs), procs))
    for rank, (output, error) in outputs.items():
        if rank in lost:
            expect(output == "" and error == LOST_OUTPUT % rank,
                   "rank %d, whose output was lost, printed %r and said %r" % (rank, output[:200], error))
        else:
            expect(error == "" or args.wrapper, "rank %d wrote to standard error: %r" % (rank, error[:200]))
    if 0 in lost:
        return

    root = Lines(outputs[0][0], "rank 0")
    root.take("Parallel Floyd algorithm")
    root.take("Enter the number of vertices: Initial adjacency matrix:")
    initial = root.matrix(n, n)
    root.take("Result matrix: ")
    result = root.matrix(n, n)
    check_time_line(root.take(pattern=TIME_LINE))
    root.end()

    check_graph(initial)
    expected = serial_floyd(initial)
    expect(result == expected, "result matrix differs from the serial Floyd-Warshall of the initial matrix")

    rows, first = rows_of_ranks(n, procs), 0
    for rank in range(procs):
        if rank > 0 and rank not in lost:
            lines = Lines(outputs[rank][0], "rank %d" % rank)
            for phase in (initial, expected):
                lines.take("ProcRank = %d" % rank)
                lines.take("Proc rows:")
                block = lines.matrix(rows[rank], n)
                expect(block == phase[first:first + rows[rank]],
                       "rank %d printed rows that are not rows %d..%d" % (rank, first, first + rows[rank] - 1))
            lines.end()
        first += rows[rank]


def check_merged(args, text):
    """Checks all ranks' lines merged in arrival order without relying on the order across
    ranks: the lines other than rows are counted, and each matrix row tells its index by its
    only 0, on the diagonal. Row i comes once as first printed and once as the result from
    rank 0, and as often again from the rank that holds it."""
    n, procs = args.vertices, args.procs
    expect(text.endswith("\n"), "the output does not end with a line end")
    lines = text.split("\n")[:-1]
    others = collections.Counter(line for line in lines if not re.fullmatch(ROW_LINE, line))
    times = [line for line in others if re.fullmatch(TIME_LINE, line)]
    expect(len(times) == 1, "time lines %r, expected one" % times)
    check_time_line(times[0])
    expected = collections.Counter({"Parallel Floyd algorithm": 1, "Proc rows:": 2 * (procs - 1), times[0]: 1,
                                    "Enter the number of vertices: Initial adjacency matrix:": 1, "Result matrix: ": 1})
    expected.update({"ProcRank = %d" % rank: 2 for rank in range(1, procs)})
    expect(others == expected, "lines other than rows %r, expected %r" % (dict(others), dict(expected)))

    forms = [collections.Counter() for _ in range(n)]
    for line in lines:
        if re.fullmatch(ROW_LINE, line):
            row = parse_row(line, n, "row %r" % line[:70])
            zeros = [j for j, value in enumerate(row) if value == 0]
            expect(len(zeros) == 1, "row %r has %d zeros, not one on the diagonal" % (line[:70], len(zeros)))
            forms[zeros[0]][tuple(row)] += 1
    owners = [rank for rank, count in enumerate(rows_of_ranks(n, procs)) for _ in range(count)]
    pairs = [first_and_result(i, forms[i], 2 if owners[i] == 0 else 4) for i in range(n)]
    initial = [first for first, _ in pairs]
    check_graph(initial)
    expect([result for _, result in pairs] == serial_floyd(initial),
           "result rows differ from the serial Floyd-Warshall of the initial rows")


def console_outputs(args, text):
    """Each rank's output from one file that holds the ranks' lines in the order the program
    prints them on one console: rank 0's up to its result, the blocks of ranks 1 to P - 1 in rank
    order, again after the sweep, then rank 0's result. Lines after a rank's header are that
    rank's; the result's header is rank 0's."""
    expect(text.endswith("\n"), "the output does not end with a line end")
    lines, rank = {rank: [] for rank in range(args.procs)}, 0
    headers = []
    for line in text.split("\n")[:-1]:
        header = re.fullmatch(r"ProcRank = (\d+)", line)
        if header:
            rank = int(header.group(1))
            expect(rank in lines, "header %r of no rank" % line)
            headers.append(rank)
        elif line == "Result matrix: ":
            rank = 0
        lines[rank].append(line)
    expect(headers == list(range(1, args.procs)) * 2,
           "the blocks come in the rank order %s, expected 1 to %d twice" % (headers, args.procs - 1))
    return {rank: ("".join(line + "\n" for line in ranks_lines), "") for rank, ranks_lines in lines.items()}


def first_and_result(i, forms, copies):
    """Row i as first printed and as the result, from the forms it was printed in: the result
    is nowhere longer, with -1 (no path) longer than any length."""
    expect(sum(forms.values()) == copies, "row %d printed %d times, expected %d" % (i, sum(forms.values()), copies))
    if len(forms) == 1:
        return [list(next(iter(forms)))] * 2
    expect(len(forms) == 2 and set(forms.values()) == {copies // 2},
           "row %d printed in forms %r, expected two forms %d times each" % (i, list(forms.values()), copies // 2))
    a, b = (list(form) for form in forms)
    expect(nowhere_longer(a, b) or nowhere_longer(b, a),
           "row %d printed in two forms, each longer than the other somewhere" % i)
    return (b, a) if nowhere_longer(a, b) else (a, b)


def nowhere_longer(row, other):
    longest = 2 * MAX_WEIGHT * len(row)  # stands for -1, no path
    return all((u if u != NO_EDGE else longest) <= (v if v != NO_EDGE else longest) for u, v in zip(row, other))


def run_alone(args, input_text):
    """Starts one process without the launcher, with the given standard streams closed or its
    standard output on /dev/full; returns its status and what it wrote to the streams left open."""
    closed = closed_list(args)
    with open("/dev/full", "w") as full:
        process = subprocess.Popen(program_command(args), stdin=subprocess.PIPE,
                                   stdout=full if args.full_output else subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True,
                                   preexec_fn=lambda: [os.close(fd) for fd in closed])
        output, error = process.communicate(None if 0 in closed else input_text, timeout=args.timeout)
    return process.returncode, output or "", error


def run_into_slow_pipe(args, input_text):
    """Starts one process without the launcher, with its standard output a non-blocking pipe
    that is first read after args.slow_reader seconds; returns its status, output and error."""
    reading, writing = os.pipe()
    os.set_blocking(writing, False)
    process = subprocess.Popen(program_command(args), stdin=subprocess.PIPE, stdout=writing,
                               stderr=subprocess.PIPE, text=True)
    os.close(writing)
    process.stdin.write(input_text)
    process.stdin.close()
    time.sleep(args.slow_reader)
    with os.fdopen(reading, "rb") as pipe:
        output = pipe.read().decode()
    error = process.stderr.read()
    return process.wait(timeout=args.timeout), output, error


def check_closed_streams(args, status, output, error):
    expect(status == args.expect_status, "exit status %d, expected %d" % (status, args.expect_status))
    if status != 0 and 2 not in closed_list(args):
        expect(re.search(args.expect_error, error), "standard error %r lacks %r" % (error, args.expect_error))
    if 1 not in closed_list(args):
        expect(output.startswith("Parallel Floyd algorithm\n"), "standard output %r lacks the banner" % output[:100])


def closed_list(args):
    return [int(fd) for fd in args.close_streams.split(",")] if args.close_streams else []


def check_wrong_launcher(args, status, outputs):
    """Each process, which would be alone in a job of its own, stops before MPI starts with the
    message, before the launcher can end the others."""
    expect(status == args.expect_status, "exit status %d, expected %d" % (status, args.expect_status))
    expect(sorted(outputs) == list(range(args.procs)), "the launcher started ranks %s" % sorted(outputs))
    for rank, (output, error) in outputs.items():
        expect(output == "", "rank %d printed %r" % (rank, output[:300]))
        expect(re.fullmatch(args.expect_error + "\n", error),
               "rank %d said %r, not %r" % (rank, error, args.expect_error))


def check_killed(status):
    expect(status != 0, "the job with a killed rank ended with status 0")


def check_stop(args, status, outputs):
    expect(status == args.expect_status, "exit status %d, expected %d" % (status, args.expect_status))
    # A rank that prints nothing may leave no output file behind.
    expect(0 in outputs and max(outputs) < args.procs, "the launcher started ranks %s" % sorted(outputs))
    error = outputs[0][1]
    if os.environ.get("FLOYD_SANITIZED"):
        # The sanitizer's allocator announces each allocation it refuses.
        error = re.sub(r"==\d+==WARNING: AddressSanitizer failed to allocate .*\n", "", error)
    expect(re.search(args.expect_error, error), "rank 0's standard error %r lacks %r" % (error, args.expect_error))
    expect(len(error.strip().split("\n")) == 1, "rank 0 wrote more than one message: %r" % error)
    printed = "Parallel Floyd algorithm\n" + ("" if args.stops_before_prompt else "Enter the number of vertices: ")
    expect(outputs[0][0] == printed, "rank 0 printed more than %r: %r" % (printed, outputs[0][0][:300]))
    for rank in range(1, args.procs):
        expect(outputs.get(rank, ("", "")) == ("", ""), "rank %d printed %r" % (rank, outputs.get(rank)))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--launcher")
    parser.add_argument("--numproc-flag", default="-n")
    parser.add_argument("--preflags", default="", help="launcher flags, separated by blanks or semicolons (a CMake list)")
    parser.add_argument("--launcher-args", default="", help="further launcher flags for this run")
    parser.add_argument("--program")
    parser.add_argument("--emulator", default="",
                        help="the command that runs the program, built for another architecture, with its arguments, separated by blanks")
    parser.add_argument("--wrapper", default="", help="a command that runs each rank, as valgrind; what it writes to standard error is its own")
    parser.add_argument("--procs", type=int, required=True)
    parser.add_argument("--vertices", type=int, help="the count to type; the run must succeed")
    parser.add_argument("--input", help="the text to type instead; the run must stop")
    parser.add_argument("--expect-status", type=int, default=1)
    parser.add_argument("--expect-error", default=".", help="pattern rank 0's standard error must hold")
    parser.add_argument("--stops-before-prompt", action="store_true", help="the run stops before it asks for the count")
    parser.add_argument("--memory-limit-mb", type=int, help="allocations beyond this fail")
    parser.add_argument("--kill-rank", type=int, help="rank to kill with SIGKILL mid-run")
    parser.add_argument("--kill-after", type=float, default=0.5, help="seconds into the printing")
    parser.add_argument("--close-streams", help="descriptors to close, as 0,2; runs without the launcher")
    parser.add_argument("--alone", action="store_true", help="one process without the launcher")
    parser.add_argument("--slow-reader", type=float,
                        help="with --alone: standard output is a non-blocking pipe first read after this many seconds")
    parser.add_argument("--full-output", help="ranks, as 0,2, or all, whose standard output is /dev/full")
    parser.add_argument("--wrong-launcher", action="store_true",
                        help="the launcher is another MPI's: every process must stop alone")
    parser.add_argument("--stalled-finalize", metavar="LIB", help="a library preloaded into every rank, whose MPI_Finalize never returns")
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--rank-files", metavar="DIR", help="check the run in DIR/out.RANK and DIR/err.RANK (or Open MPI's DIR/*/rank.RANK/) instead of launching")
    parser.add_argument("--merged", metavar="FILE", help="check the run whose ranks' lines are merged in FILE instead of launching")
    parser.add_argument("--console", metavar="FILE", help="check the run whose ranks' lines are in FILE in the order the program prints them on one console")
    parser.add_argument("--status", type=int, default=0, help="the exit status of the run checked from files")
    args = parser.parse_args()

    # Escapes such as \n in --input stand for the characters typed.
    if args.input is not None:
        input_text = codecs.decode(args.input, "unicode_escape")
    else:
        input_text = "%d\n" % args.vertices if args.vertices is not None else ""
    with tempfile.TemporaryDirectory() as outdir:
        launcher_text, outputs = "", {}
        try:
            if args.close_streams:
                check_closed_streams(args, *run_alone(args, input_text))
                print("passed: streams %s closed, input %r" % (args.close_streams, input_text))
                return 0
            if args.alone:
                run = run_into_slow_pipe if args.slow_reader else run_alone
                status, output, error = run(args, input_text)
                outputs = {0: (output, error)}
                check_run(args, status, outputs)
                print("passed: one process without the launcher, input %r" % input_text)
                return 0
            if args.merged:
                with open(args.merged, encoding="utf-8", errors="replace") as stream:
                    launcher_text = stream.read()
                check_merged(args, launcher_text)
                print("passed: %d processes, merged lines of %s" % (args.procs, args.merged))
                return 0
            if args.console:
                with open(args.console, encoding="utf-8", errors="replace") as stream:
                    launcher_text = stream.read()
                check_run(args, 0, console_outputs(args, launcher_text))
                print("passed: %d processes, in the console's order in %s" % (args.procs, args.console))
                return 0
            if args.rank_files:
                open_mpi = bool(glob.glob(os.path.join(args.rank_files, "*", "rank.*")))
                status, outputs = args.status, rank_outputs(args.rank_files, open_mpi)
            else:
                status, outputs, launcher_text = launch(args, input_text, outdir)
            if args.kill_rank is not None:
                check_killed(status)
            elif args.wrong_launcher:
                check_wrong_launcher(args, status, outputs)
            elif args.input is not None:
                check_stop(args, status, outputs)
                expect(not ABNORMAL_END.search(launcher_text),
                       "the launcher reported an abnormal end: %r" % launcher_text[:500])
            else:
                check_run(args, status, outputs)
                expect(not args.stalled_finalize or not ABNORMAL_END.search(launcher_text),
                       "the launcher reported an abnormal end: %r" % launcher_text[:500])
        except (CheckFailed, subprocess.TimeoutExpired) as failure:
            print("FAILED: %s" % failure)
            print("launcher said: %r" % launcher_text[:2000])
            for rank in sorted(outputs):
                print("--- rank %d stdout ---\n%s--- rank %d stderr ---\n%s" % (rank, outputs[rank][0][:3000], rank, outputs[rank][1][:3000]))
            return 1
    print("passed: %d processes, input %r" % (args.procs, input_text))
    return 0


if __name__ == "__main__":
    sys.exit(main())
