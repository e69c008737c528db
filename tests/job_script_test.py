#!/usr/bin/env python3
"""Checks the Slurm job script without Slurm: stand-ins for srun and ldd on the PATH show which
binary the script runs and which process interface it picks for the MPI a binary links or
FLOYD_MPI names, the options and input srun gets,
the status the job ends with (the program's, or 4 when the job's output cannot be written), and
the script's messages when it cannot start the program.

    job_script_test.py SCRIPT"""

import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None
TIMEOUT = 20

# srun's stand-in records its arguments, plays the one task of rank 0 (writing to the files its
# --output and --error name, %t as 0), then does what FAKE_SRUN says: print the count it was
# given on its standard input and exit with status N ("N"), exit with N printing nothing
# ("silent N"), print for ever, until it is stopped ("flood"), print a line every tenth of a
# second until it is stopped ("slow"), or play every task of FAKE_DIR/task.T, T its rank, whose
# output it copies to its files ("tasks").
FAKE_SRUN = """#!/usr/bin/env bash
printf '%s\\n' "$@" >"$FAKE_DIR/srun.args"
for argument; do
  case "$argument" in
    --output=*) output="${argument#--output=}" && exec >"${output//%t/0}" ;;
    --error=*) error="${argument#--error=}" && exec 2>"${error//%t/0}" ;;
  esac
done
read -r count
case "$FAKE_SRUN" in
  flood) while :; do echo "row of the run"; done ;;
  slow) while :; do echo "row of the run"; sleep 0.1; done ;;
  tasks)
    for task in "$FAKE_DIR"/task.*; do
      cp "$task" "${output//%t/${task##*.}}"
    done ;;
  silent*) exit "${FAKE_SRUN#silent }" ;;
  *) echo "ran with $count"; exit "$FAKE_SRUN" ;;
esac
"""
# ldd's stand-in prints the libraries it is told to.
FAKE_LDD = """#!/usr/bin/env bash
printf '%s\\n' "$FAKE_LDD"
"""

OPEN_MPI = "\tlibmpi_cxx.so.40 => /usr/lib/libmpi_cxx.so.40 (0x7f00)\n\tlibmpi.so.40 => /usr/lib/libmpi.so.40 (0x7f00)"
MPICH = "\tlibmpich.so.12 => /usr/lib/libmpich.so.12 (0x7f00)"
NO_MPI = "\tlibc.so.6 => /lib/libc.so.6 (0x7f00)"
CANNOT_TELL = "cannot tell which MPI build/parallel_floyd was built with"


def write_program(path, text):
    with open(path, "w") as file:
        file.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class JobScript(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        stand_ins = os.path.join(self.dir, "bin")
        os.mkdir(stand_ins)
        write_program(os.path.join(stand_ins, "srun"), FAKE_SRUN)
        write_program(os.path.join(stand_ins, "ldd"), FAKE_LDD)
        # The project's folder, with a compiled program as each MPI's build.
        self.project = os.path.join(self.dir, "project")
        for folder in ["build", "build-openmpi"]:
            os.makedirs(os.path.join(self.project, folder))
            shutil.copy(shutil.which("true"), os.path.join(self.project, folder, "parallel_floyd"))
        self.environment = {key: value for key, value in os.environ.items()
                            if not key.startswith(("FLOYD_", "SLURM_"))}
        self.environment.update(PATH=stand_ins + os.pathsep + os.environ["PATH"], FAKE_DIR=self.dir,
                                FAKE_SRUN="0", FAKE_LDD=MPICH)

    def run_script(self, *arguments, folder=None, stdout=subprocess.PIPE, **variables):
        return subprocess.run([shutil.which("bash"), SCRIPT, *arguments], cwd=folder or self.project, input="",
                              stdout=stdout, stderr=subprocess.PIPE, text=True, timeout=TIMEOUT,
                              env=dict(self.environment, **variables))

    def srun_arguments(self):
        with open(os.path.join(self.dir, "srun.args")) as file:
            return file.read().split("\n")[:-1]

    def test_binary_and_process_interface_by_the_mpi_chosen_or_linked(self):
        openmpi_build = "build-openmpi/parallel_floyd"
        cases = [
            (OPEN_MPI, {}, "--mpi=pmix", "build/parallel_floyd"),
            (MPICH, {}, "--mpi=pmi2", "build/parallel_floyd"),
            ("\tlibmpi.so.12 => not found", {}, "--mpi=pmi2", "build/parallel_floyd"),  # Intel MPI, MVAPICH, not on this node
            ("\tlibmpi_gnu_91.so.12 => /opt/lib/libmpi_gnu_91.so.12 (0x7f00)", {}, "--mpi=pmi2",
             "build/parallel_floyd"),  # Cray
            # FLOYD_MPI chooses that MPI's build, and its interface whatever the binary links.
            (MPICH, {"FLOYD_MPI": "openmpi"}, "--mpi=pmix", openmpi_build),
            (NO_MPI, {"FLOYD_MPI": "mpich"}, "--mpi=pmi2", "build/parallel_floyd"),
            (NO_MPI, {"FLOYD_MPI": "openmpi", "FLOYD_BINARY": "build/parallel_floyd"}, "--mpi=pmix",
             "build/parallel_floyd"),
            (OPEN_MPI, {"FLOYD_BINARY": openmpi_build}, "--mpi=pmix", openmpi_build),
        ]
        for libraries, variables, interface, binary in cases:
            with self.subTest(libraries=libraries, **variables):
                done = self.run_script("30", FAKE_LDD=libraries, **variables)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(self.srun_arguments()[0], interface)
                self.assertEqual(self.srun_arguments()[-1], binary)

    def test_refusals_say_why(self):
        cases = [
            ((), {}, "usage: sbatch -n PROCESSES scripts/slurm-job.sh VERTICES\n"),
            # No srun on the PATH, nor anything else: the script stops before it needs a program.
            (("30",), {"PATH": "/nonexistent"},
             "slurm-job.sh: srun not found: the job runs its processes with srun, of Slurm's client "
             "(the Debian package slurm-client)\n"),
            (("30",), {"FAKE_LDD": NO_MPI}, CANNOT_TELL + ": it links none of libmpi.so.40"),
            # An Open MPI older than 3.0 names its library by another ABI number.
            (("30",), {"FAKE_LDD": "\tlibmpi.so.20 => /usr/lib/libmpi.so.20 (0x7f00)"}, CANNOT_TELL),
            (("30",), {"FLOYD_MPI": "intel"},
             "unknown FLOYD_MPI=intel: set FLOYD_MPI=mpich (also for Intel MPI, MVAPICH and Cray MPICH) or FLOYD_MPI=openmpi"),
            (("30",), {"FLOYD_BINARY": "/nowhere/parallel_floyd"},
             "no program at /nowhere/parallel_floyd (FLOYD_BINARY=/nowhere/parallel_floyd)"),
            (("30",), {"FLOYD_BINARY": "build"}, "no program at %s/build (FLOYD_BINARY=build)"),
            (("30",), {"FLOYD_MPI": "openmpi", "FAKE_GONE": "build-openmpi"},
             "no program at %s/build-openmpi/parallel_floyd (FLOYD_MPI=openmpi): run sbatch from the project's folder"),
        ]
        for arguments, variables, message in cases:
            with self.subTest(arguments=arguments, **variables):
                if "FAKE_GONE" in variables:
                    shutil.rmtree(os.path.join(self.project, variables["FAKE_GONE"]))
                done = self.run_script(*arguments, **variables)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message.replace("%s", self.project), done.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.dir, "srun.args")), "srun was started")

    def test_submitted_from_another_folder_says_where_it_looked(self):
        done = self.run_script("30", folder=self.dir)
        self.assertEqual(done.returncode, 2)
        self.assertIn("no program at %s/build/parallel_floyd: run sbatch from the project's folder" % self.dir,
                      done.stderr)

    def test_a_script_as_the_binary_is_named_so(self):
        wrapper = os.path.join(self.project, "wrapper.sh")
        write_program(wrapper, "#!/bin/sh\nexec build/parallel_floyd\n")
        # The real ldd, which rejects a script with a message of its own.
        done = self.run_script("30", PATH=os.environ["PATH"], FLOYD_BINARY=wrapper)
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stderr, "slurm-job.sh: cannot tell which MPI %s was built with: it is not a "
                         "compiled program; set FLOYD_MPI=mpich (also for Intel MPI, MVAPICH and Cray MPICH) "
                         "or FLOYD_MPI=openmpi\n" % wrapper)

    def test_the_step_ends_when_a_task_dies_unless_the_user_says_otherwise(self):
        for variables, option in [({}, "--kill-on-bad-exit=1"), ({"SLURM_KILL_BAD_EXIT": "0"}, "--kill-on-bad-exit=0")]:
            with self.subTest(**variables):
                self.assertEqual(self.run_script("30", **variables).returncode, 0)
                self.assertIn(option, self.srun_arguments())

    def test_the_count_reaches_the_program_and_its_status_the_job(self):
        for status in ["0", "1", "3"]:
            with self.subTest(status=status):
                done = self.run_script("30", FAKE_SRUN=status)
                self.assertEqual(done.returncode, int(status), done.stderr)
                self.assertEqual(done.stdout, "ran with 30\n")

    def test_the_tasks_output_comes_in_the_order_of_one_console(self):
        # Eleven tasks, so that rank 10 comes after rank 9; rank 3 stopped inside a line.
        root_first = "Parallel Floyd algorithm\nEnter the number of vertices: Initial adjacency matrix:\n  0  1\n"
        root_result = "Result matrix: \n  0  1\nTime:    0.10000\n"
        blocks = {rank: ("ProcRank = %d\nProc rows:\n first %d\n" % (rank, rank),
                         "ProcRank = %d\nProc rows:\n after %d\n" % (rank, rank)) for rank in range(1, 11)}
        blocks[3] = (blocks[3][0], "ProcRank = 3\nProc rows:\n aft")
        tasks = {rank: "".join(pair) for rank, pair in blocks.items()}
        tasks[0] = root_first + root_result
        for rank, text in tasks.items():
            with open(os.path.join(self.dir, "task.%d" % rank), "w") as file:
                file.write(text)
        done = self.run_script("30", FAKE_SRUN="tasks")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, root_first + "".join(blocks[rank][0] for rank in range(1, 11)) +
                         "".join(blocks[rank][1] + "\n" * (rank == 3) for rank in range(1, 11)) + root_result)
        self.assertEqual(self.task_folders(), [])

    def task_folders(self):
        return [name for name in os.listdir(self.project) if ".tasks." in name]

    def test_signals_to_the_batch_shell_are_said_and_term_stops_the_run(self):
        for stop, status in [(signal.SIGTERM, 143), (signal.SIGINT, 130)]:
            with self.subTest(stop=stop.name):
                job = subprocess.Popen(["bash", SCRIPT, "30"], cwd=self.project, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                       env=dict(self.environment, FAKE_SRUN="slow"))
                self.assertEqual(job.stdout.readline(), "row of the run\n")
                job.send_signal(signal.SIGUSR1)
                self.assertEqual(job.stdout.readline(), "row of the run\n")
                job.send_signal(stop)
                output, error = job.communicate(timeout=TIMEOUT)
                self.assertEqual(job.returncode, status, error)
                self.assertLessEqual(set(output.split("\n")), {"row of the run", ""})
                self.assertRegex(error, r"\Aslurm-job.sh: SIGUSR1 at [0-9:]+; the run goes on\n"
                                 r"slurm-job.sh: %s at [0-9:]+; the run is stopped\n\Z" % stop.name)
                self.assertEqual(self.task_folders(), [])

    def test_output_that_cannot_be_written_fails_the_job(self):
        # A run that prints for ever ends only if the script stops it; one that printed nothing
        # lost nothing, so its own status stands.
        cases = [("flood", 4), ("0", 4), ("1", 4), ("silent 3", 3)]
        for mode, status in cases:
            with self.subTest(mode=mode), open("/dev/full", "w") as full:
                done = self.run_script("30", stdout=full, FAKE_SRUN=mode)
                self.assertEqual(done.returncode, status, done.stderr)
                said = "slurm-job.sh: the job's output cannot be written; the run is stopped" in done.stderr
                self.assertEqual(said, status == 4)


if __name__ == "__main__":
    SCRIPT = os.path.abspath(sys.argv.pop(1))
    unittest.main()
