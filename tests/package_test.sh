#!/usr/bin/env bash
# Checks the installed program: tests/package_test.sh [mpich|openmpi]. Makes the Debian package
# against that MPI and checks it with lintian and by what it holds, unpacked into a temporary
# root: its dependencies name the MPI library the binary is linked with, the binary computes
# exact results under the launcher, the job script names the binary's installed path, the manual
# page shows its sections. Then checks `cmake --install` into a temporary prefix the same way,
# with the job script run as Slurm would run it, and under DESTDIR. Nothing is installed into
# the system: everything goes into one temporary folder, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
mpi="${1:-mpich}"
scripts/install-deps.sh lintian man-db python3
package="$(scripts/package.sh "$mpi")"
folder="$(dirname "$package")"
launcher="$(command -v "mpiexec.$mpi")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() {
  local what="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}

# Open MPI's launcher wants to be told to run as root and to start more processes than cores.
launcher_flags=()
if [ "$mpi" = openmpi ]; then
  launcher_flags=(--oversubscribe)
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi

# The exact result of a run of the binary under the launcher, as the suite's end-to-end tests check it.
exact_run() {
  local binary="$1" procs="$2" vertices="$3"
  python3 tests/run_program.py --launcher "$launcher" "--preflags=${launcher_flags[*]}" \
    --program "$binary" --procs "$procs" --vertices "$vertices" >"$work/run.log" || { cat "$work/run.log"; return 1; }
}

# The package that holds the MPI library the binary is linked with must be among the Depends.
depends_on_linked_mpi() {
  local library owner depends
  library="$(ldd "$folder/parallel_floyd" | awk '$1 ~ /^libmpi(ch)?\.so/ {print $3}')"
  owner="$(dpkg -S "$(realpath "$library")" | cut -d: -f1)"
  depends="$(dpkg-deb -f "$package" Depends)"
  echo "linked with $library of $owner; Depends: $depends"
  [[ ", $depends," =~ ,\ ${owner}[\ ,] ]]
}

lintian_passes() {
  lintian --pedantic --fail-on error,warning "$package" 2>&1 | grep -v 'running with root privileges'
  return "${PIPESTATUS[0]}"
}

shows_sections() {
  local page
  page="$(MANWIDTH=80 man -l "$1" 2>&1)"
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO"; do
    grep -qx "$section" <<<"$page" || { echo "no section $section in $1"; return 1; }
  done
}

# The job script's default binary is exactly the path given.
names_binary() {
  grep -qxF "default_binary=\"$2\"" "$1" || { echo "$1 does not name $2:"; grep -n default_binary "$1"; return 1; }
}

# srun's stand-in: records the process interface asked for, leaves srun's other options out and
# starts the job's two processes with the MPI launcher, each rank's output in files of its own
# (the launcher's merged stream can cut a line with another rank's output).
declare -A rank_files=([mpich]="-outfile-pattern $work/ranks/out.%r -errfile-pattern $work/ranks/err.%r"
                       [openmpi]="--output-filename $work/ranks:nocopy")
cat >"$work/srun" <<EOF
#!/usr/bin/env bash
arguments=()
for argument in "\$@"; do
  case "\$argument" in
    --mpi=*) echo "\${argument#--mpi=}" >"$work/interface" ;;
    --*) ;;
    *) arguments+=("\$argument") ;;
  esac
done
exec "$launcher" ${launcher_flags[*]} ${rank_files[$mpi]} -n 2 "\${arguments[@]}"
EOF
chmod +x "$work/srun"
declare -A interfaces=([mpich]=pmi2 [openmpi]=pmix)

# Runs the job script as a batch job would, from another folder with srun on the path: the
# installed binary must compute an exact result, started with the interface of its MPI.
job_runs() {
  mkdir -p "$work/submitted" "$work/ranks" && rm -f "$work/interface"
  (cd "$work/submitted" && PATH="$work:$PATH" bash "$1" 7 >"$work/job.out" 2>&1) || { cat "$work/job.out"; return 1; }
  python3 tests/run_program.py --rank-files "$work/ranks" --procs 2 --vertices 7 >"$work/run.log" || { cat "$work/run.log"; return 1; }
  [ "$(cat "$work/interface")" = "${interfaces[$mpi]}" ] || { echo "srun --mpi=$(cat "$work/interface")"; return 1; }
}

root="$work/root"
dpkg -x "$package" "$root"
check "the package's Depends name the MPI library of the binary" depends_on_linked_mpi
check "lintian reports no error or warning" lintian_passes
check "the packaged binary is exact under the launcher" exact_run "$root/usr/bin/parallel_floyd" 3 40
check "the packaged job script names /usr/bin/parallel_floyd" \
  names_binary "$root/usr/share/parallel_floyd/slurm-job.sh" /usr/bin/parallel_floyd
check "the packaged manual page shows its sections" shows_sections "$root/usr/share/man/man1/parallel_floyd.1.gz"

prefix="$work/prefix"
cmake --install "$folder" --prefix "$prefix" >/dev/null
check "the installed binary is exact under the launcher" exact_run "$prefix/bin/parallel_floyd" 4 11
check "the installed job script names the installed binary" \
  names_binary "$prefix/share/parallel_floyd/slurm-job.sh" "$prefix/bin/parallel_floyd"
check "the installed job script runs the installed binary" job_runs "$prefix/share/parallel_floyd/slurm-job.sh"
check "the installed manual page shows its sections" shows_sections "$prefix/share/man/man1/parallel_floyd.1"

DESTDIR="$work/staged" cmake --install "$folder" --prefix /opt/parallel_floyd >/dev/null
check "under DESTDIR the binary goes below it" test -x "$work/staged/opt/parallel_floyd/bin/parallel_floyd"
check "under DESTDIR the job script names the final path" \
  names_binary "$work/staged/opt/parallel_floyd/share/parallel_floyd/slurm-job.sh" /opt/parallel_floyd/bin/parallel_floyd

echo "Package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
