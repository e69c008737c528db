#!/usr/bin/env python3
"""Runs parallel_floyd alone at a pseudo-terminal, types the count, and once the final key wait
holds the terminal without line editing and echo, ends the wait by a key or by a signal (typed as
the terminal's interrupt or quit character, or sent with kill). Checks the exit status (the
signal's own, or 0 after a key) and that the terminal has line editing and echo again. With
--ignored the program starts with that signal ignored: the signal must leave the wait going, and
a key then ends it. With --stalled-finalize a preloaded library's MPI_Finalize never returns:
the program's bound on it must bring the same wait."""

import argparse
import fcntl
import os
import resource
import signal
import subprocess
import sys
import termios
import time

# How each ending is brought about: a character typed at the terminal, or a signal sent.
ENDINGS = {
    "key": ("typed", b"x"),
    "INT": ("typed", b"\x03"),   # the terminal's interrupt character, ^C
    "QUIT": ("typed", b"\x1c"),  # the terminal's quit character, ^\
    "TERM": ("sent", signal.SIGTERM),
    "HUP": ("sent", signal.SIGHUP),
}
LINE_MODE = termios.ICANON | termios.ECHO
IGNORED_SIGNAL_GRACE = 0.5  # seconds in which an ignored signal must not end the wait


def local_modes(fd):
    return termios.tcgetattr(fd)[3]


def start_at_terminal(command, slave, ignored, preload):
    """The program's command as the leader of a session whose controlling terminal is the slave side, with
    the signals named in ignored set to be ignored, as a parent shell's trap '' would, and the
    library preload, if any, preloaded."""
    def become_terminal_owner():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # SIGQUIT would dump core
        for name in ignored:
            signal.signal(getattr(signal, "SIG" + name), signal.SIG_IGN)
    environment = dict(os.environ, LD_PRELOAD=preload) if preload else None
    if preload and os.environ.get("FLOYD_SANITIZED"):
        # The sanitizer's runtime would otherwise refuse to come after a preloaded library.
        environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    return subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                            preexec_fn=become_terminal_owner, env=environment)


def bring_about(ending, master, process):
    how, what = ENDINGS[ending]
    if how == "typed":
        os.write(master, what)
    else:
        process.send_signal(what)


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("timed out waiting for " + what)
        time.sleep(0.02)


def drain(master):
    """Reads what the program wrote, so that it never blocks on a full terminal."""
    try:
        while os.read(master, 65536):
            pass
    except (BlockingIOError, OSError):
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--emulator", default="",
                        help="the command that runs the program, built for another architecture, with its arguments, separated by blanks")
    parser.add_argument("--ending", choices=sorted(ENDINGS), required=True)
    parser.add_argument("--ignored", action="store_true",
                        help="the ending's signal is ignored from the start: a key must end the wait after it")
    parser.add_argument("--stalled-finalize", metavar="LIB", help="a library to preload whose MPI_Finalize never returns")
    parser.add_argument("--timeout", type=float, default=30)
    args = parser.parse_args()

    # The test keeps the slave side open too, so its settings outlive the program.
    master, slave = os.openpty()
    os.set_blocking(master, False)
    if args.ignored and args.ending == "key":
        parser.error("--ignored needs a signal as the ending")
    command = args.emulator.split() + [args.program]
    preload = args.stalled_finalize
    if preload and args.emulator:
        # The emulator sets it for the program it runs, not for itself.
        command = args.emulator.split() + ["-E", "LD_PRELOAD=" + preload, args.program]
        preload = None
    process = start_at_terminal(command, slave, [args.ending] if args.ignored else [], preload)
    try:
        os.write(master, b"3\n")

        def in_key_wait():
            drain(master)
            return process.poll() is not None or local_modes(slave) & LINE_MODE == 0
        wait_for(in_key_wait, args.timeout, "the key wait")
        if process.poll() is not None:
            raise RuntimeError("the program ended with status %d before its key wait" % process.returncode)
        bring_about(args.ending, master, process)
        if args.ignored:
            time.sleep(IGNORED_SIGNAL_GRACE)
            if process.poll() is not None or local_modes(slave) & LINE_MODE != 0:
                raise RuntimeError("the ignored SIG%s ended the key wait" % args.ending)
            bring_about("key", master, process)
        wait_for(lambda: drain(master) or process.poll() is not None, args.timeout, "the program to end")
    except RuntimeError as failure:
        process.kill()
        print("FAILED:", failure)
        return 1
    expected = 0 if args.ending == "key" or args.ignored else -getattr(signal, "SIG" + args.ending)
    modes = local_modes(slave)
    failures = []
    if process.returncode != expected:
        failures.append("status %d, expected %d" % (process.returncode, expected))
    if modes & LINE_MODE != LINE_MODE:
        failures.append("the terminal was left without%s%s" % (
            "" if modes & termios.ICANON else " ICANON", "" if modes & termios.ECHO else " ECHO"))
    for failure in failures:
        print("FAILED:", failure)
    if not failures:
        print("passed: the key wait ended by %s%s, status %d, terminal restored" % (
            args.ending, " ignored, then a key" if args.ignored else "", expected))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
