#!/usr/bin/env python3
"""Checks what the setup scripts do for a user without root, with stand-ins on the PATH for the
package query (which packages are missing), sudo, apt-get and cmake: where packages are missing
and sudo is absent or asks for a password, scripts/run.sh and scripts/test.sh name the missing
packages and the administrator's line before anything else, and stop; where sudo needs no
password they install through it; scripts/test.sh says first which legs it skips. Run as root,
the scripts run as the user nobody.

    setup_test.py SOURCE_DIR"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = None
TIMEOUT = 30
SCRIPTS = ["run.sh", "test.sh", "install-deps.sh"]

# The package query's stand-in: a package named in FAKE_MISSING is not installed.
FAKE_DPKG_QUERY = """#!/usr/bin/env bash
package="${!#}"
for missing in $FAKE_MISSING; do
  [ "$package" = "$missing" ] && exit 1
done
printf 'install ok installed'
"""
# Each of these records its arguments, one call a line, and does what its variable says.
RECORDING = """#!/usr/bin/env bash
echo "$(basename "$0") $*" >>"$FAKE_DIR/calls"
"""
FAKE_SUDO = RECORDING + """[ "$2" != tee ] || cat >/dev/null
[ "$FAKE_SUDO" = no-password ]
"""
FAKE_FAILING = RECORDING + "exit 1\n"

RUN_PACKAGES = "cmake make g++ mpich libmpich-dev"


def write_program(path, text):
    with open(path, "w") as file:
        file.write(text)
    os.chmod(path, 0o755)


def missing_message(packages):
    return ("Missing Debian packages, which only root can install: %s\n"
            "Ask an administrator to run, as root:\n"
            "    apt-get install --no-install-recommends %s\n" % (packages, packages))


class Setup(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        os.chmod(self.dir, 0o777)
        # A copy of the scripts, where another user can read them.
        project = os.path.join(self.dir, "project")
        os.makedirs(os.path.join(project, "scripts"))
        for script in SCRIPTS:
            shutil.copy(os.path.join(SOURCE, "scripts", script), os.path.join(project, "scripts"))
        self.project = project
        self.stand_ins = os.path.join(self.dir, "bin")
        os.mkdir(self.stand_ins)
        write_program(os.path.join(self.stand_ins, "dpkg-query"), FAKE_DPKG_QUERY)
        for name in ["apt-get", "cmake"]:
            write_program(os.path.join(self.stand_ins, name), FAKE_FAILING)
        self.calls = os.path.join(self.dir, "calls")

    def with_sudo(self, mode):
        write_program(os.path.join(self.stand_ins, "sudo"), FAKE_SUDO)
        return {"FAKE_SUDO": mode}

    def run_script(self, script, *arguments, missing="", **variables):
        # Without sudo on the PATH unless a stand-in is there: only the system's own folders follow.
        path = os.pathsep.join([self.stand_ins, "/usr/bin", "/bin"])
        environment = dict(PATH=path, FAKE_DIR=self.dir, FAKE_MISSING=missing, HOME=self.dir, **variables)
        command = [shutil.which("bash"), os.path.join(self.project, "scripts", script), *arguments]
        if os.getuid() == 0:
            command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command
        return subprocess.run(command, cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=TIMEOUT, env=environment)

    def recorded_calls(self):
        if not os.path.exists(self.calls):
            return []
        with open(self.calls) as file:
            return file.read().splitlines()

    def test_missing_packages_are_named_and_nothing_else_happens(self):
        sudo_absent = ({}, [])
        sudo_asks = ("password", ["sudo -n true"])
        cases = [
            ("run.sh", ["4"], "mpich libmpich-dev", "mpich libmpich-dev", sudo_absent),
            ("run.sh", ["4"], RUN_PACKAGES, RUN_PACKAGES, sudo_asks),
            # Without root the Slurm leg is skipped, so its packages are not asked for.
            ("test.sh", [], "googletest slurmctld munge lintian", "googletest lintian", sudo_absent),
            ("test.sh", [], "clang", "clang", sudo_asks),
        ]
        for script, arguments, missing, named, (sudo, calls) in cases:
            with self.subTest(script=script, missing=missing, sudo=sudo):
                for left in [self.calls, os.path.join(self.stand_ins, "sudo")]:
                    if os.path.exists(left):
                        os.remove(left)
                variables = self.with_sudo(sudo) if sudo else {}
                done = self.run_script(script, *arguments, missing=missing, **variables)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertEqual(done.stdout, "")
                self.assertEqual(done.stderr, missing_message(named))
                self.assertEqual(self.recorded_calls(), calls)

    def test_sudo_that_needs_no_password_installs(self):
        done = self.run_script("run.sh", "4", missing="mpich", **self.with_sudo("no-password"))
        calls = self.recorded_calls()
        self.assertEqual(calls[0], "sudo -n true")
        self.assertIn("sudo -n apt-get update -qq", calls)
        self.assertIn("sudo -n env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "
                      "--no-install-recommends mpich", calls)
        self.assertNotIn("apt-get", [call.split()[0] for call in calls])
        # Then the build starts: the cmake stand-in fails it.
        self.assertEqual(calls[-1].split()[0], "cmake")
        self.assertNotEqual(done.returncode, 0)

    def test_the_suite_says_first_which_legs_it_skips(self):
        done = self.run_script("test.sh")
        self.assertEqual(done.stdout.splitlines()[0], "Not run as root: skipping the legs that need root: Slurm")
        self.assertEqual(self.recorded_calls()[0].split()[0], "cmake")
        self.assertNotEqual(done.returncode, 0)


if __name__ == "__main__":
    SOURCE = os.path.abspath(sys.argv.pop(1))
    unittest.main()
