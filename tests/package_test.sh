#!/usr/bin/env bash
# Checks the installed program: tests/package_test.sh. Makes the Debian packages against MPICH and
# Open MPI and checks them with lintian and by their control fields, then installs all of them
# with dpkg into one temporary root whose package database is a copy of this machine's, so that
# the machine's packages satisfy their dependencies: each MPI's binary computes exact results
# under its launcher, parallel_floyd and its manual page follow update-alternatives, and removing
# the packages leaves nothing behind. Then checks `cmake --install` of both builds into one
# temporary prefix the same way, with the job script run as Slurm would run it, and under DESTDIR.
# The maintainer scripts run outside a chroot with the root named to them, so this runs as any
# user and installs nothing into the system: everything goes into one temporary folder, removed at
# the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh lintian man-db python3
mpis=(mpich openmpi)
declare -A program_package folder
for mpi in "${mpis[@]}"; do
  packages="$(scripts/package.sh "$mpi")"
  program_package[$mpi]="$(grep "/parallel-floyd-${mpi}_" <<<"$packages")"
  # Either build makes the same common package; the last one made is checked.
  common_package="$(grep /parallel-floyd-common_ <<<"$packages")"
  folder[$mpi]="$(dirname "${program_package[$mpi]}")"
done
declare -A launcher=([mpich]="$(command -v mpiexec.mpich)" [openmpi]="$(command -v mpiexec.openmpi)")
declare -A launcher_package=([mpich]=mpich [openmpi]=openmpi-bin)
declare -A interface=([mpich]=pmi2 [openmpi]=pmix)
declare -A title=([mpich]=MPICH [openmpi]="Open MPI")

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
declare -A launcher_flags=([mpich]="" [openmpi]="--oversubscribe")
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

# The exact result of a run of the binary under the MPI's launcher, as the suite's end-to-end
# tests check it.
exact_run() {
  local mpi="$1" binary="$2" procs="$3" vertices="$4"
  python3 tests/run_program.py --launcher "${launcher[$mpi]}" "--preflags=${launcher_flags[$mpi]}" \
    --program "$binary" --procs "$procs" --vertices "$vertices" >"$work/run.log" || { cat "$work/run.log"; return 1; }
}

# The package that holds the MPI library the binary is linked with, the MPI's launcher and the
# common package of the same version must be among the Depends.
depends_on_mpi() {
  local mpi="$1" library owner depends
  library="$(ldd "${folder[$mpi]}/parallel_floyd" | awk '$1 ~ /^libmpi(ch)?\.so/ {print $3}')"
  owner="$(dpkg -S "$(realpath "$library")" | cut -d: -f1)"
  depends="$(dpkg-deb -f "${program_package[$mpi]}" Depends)"
  echo "linked with $library of $owner; Depends: $depends"
  for wanted in "$owner" "${launcher_package[$mpi]}" "parallel-floyd-common (= $(dpkg-deb -f "$common_package" Version))"; do
    [[ ", $depends," =~ ,\ "$wanted"[\ ,] ]] || { echo "no $wanted"; return 1; }
  done
}

lintian_passes() {
  lintian --pedantic --fail-on error,warning "$1" 2>&1 | grep -v 'running with root privileges'
  return "${PIPESTATUS[0]}"
}

shows_sections() {
  local page
  page="$(MANWIDTH=80 man -l "$1" 2>&1)"
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO"; do
    grep -qx "$section" <<<"$page" || { echo "no section $section in $1"; return 1; }
  done
}

# The job script names itself at the path given, in its first comment and its usage, and its
# binaries in folder bindir.
names_paths() {
  local script="$1" self="$2" bindir="$3" line usage
  usage="$(bash "$script" 2>&1)" || true
  [ "$usage" = "usage: sbatch -n PROCESSES $self VERTICES" ] || { echo "$script says: $usage"; return 1; }
  for line in "job_script=\"$self\"" "default_binary=\"$bindir/parallel_floyd\"" \
    "mpich_binary=\"$bindir/parallel_floyd.mpich\"" "openmpi_binary=\"$bindir/parallel_floyd.openmpi\"" \
    "#   sbatch -n P $self N"; do
    grep -qxF "$line" "$script" || { echo "$script has no line $line"; return 1; }
  done
}

for mpi in "${mpis[@]}"; do
  check "the $mpi package's Depends name its MPI library, launcher and the common package" depends_on_mpi "$mpi"
  check "lintian reports no error or warning for the $mpi package" lintian_passes "${program_package[$mpi]}"
  check "the $mpi package's synopsis starts with its MPI" \
    grep -q "^${title[$mpi]} build of parallel_floyd:" <(dpkg-deb -f "${program_package[$mpi]}" Description)
done
check "lintian reports no error or warning for the common package" lintian_passes "$common_package"

# A root with a copy of this machine's package database: its installed packages count as
# present, with no files of theirs listed.
root="$work/root"
admin="$root/var/lib/dpkg"
mkdir -p "$admin"/{info,updates,triggers,alternatives} "$root/etc/alternatives" "$root/var/log"
cp /var/lib/dpkg/status "$admin/status"
touch "$admin/available"
for list in /var/lib/dpkg/info/*.list; do : >"$admin/info/${list##*/}"; done
in_root() {
  dpkg --root="$root" --log="$root/var/log/dpkg.log" --force-script-chrootless --force-not-root "$@" \
    >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; return 1; }
}
alternatives() { DPKG_ROOT="$root" update-alternatives "$@"; }

# Where a link in the root leads, each absolute link taken inside the root.
in_root_target() {
  local path="$1" hops=0
  while [ -L "$root$path" ] && [ "$hops" -lt 8 ]; do
    local next
    next="$(readlink "$root$path")"
    [[ "$next" == /* ]] || next="$(dirname "$path")/$next"
    path="$next"
    hops=$((hops + 1))
  done
  echo "$path"
}

# parallel_floyd and its manual page lead to the MPI's build, which runs exactly under its launcher.
plain_names_lead_to() {
  local mpi="$1" binary page
  binary="$(in_root_target /usr/bin/parallel_floyd)"
  page="$(in_root_target /usr/share/man/man1/parallel_floyd.1.gz)"
  [ "$binary" = "/usr/bin/parallel_floyd.$mpi" ] || { echo "parallel_floyd leads to $binary"; return 1; }
  [ "$page" = "/usr/share/man/man1/parallel_floyd.$mpi.1.gz" ] || { echo "parallel_floyd.1.gz leads to $page"; return 1; }
  shows_sections "$root$page" && exact_run "$mpi" "$root$binary" 2 9
}

# Nothing of the packages is left in the root: no file but the package database's and the logs,
# no alternative, no package known.
nothing_left() {
  local left
  left="$(cd "$root" && find . -path ./var/lib/dpkg -prune -o -path ./var/log -prune -o -type f -print -o -type l -print)"
  [ -z "$left" ] || { echo "left in the root: $left"; return 1; }
  [ ! -e "$admin/alternatives/parallel_floyd" ] || { echo "the alternative parallel_floyd is left"; return 1; }
  ! grep -q '^Package: parallel-floyd' "$admin/status" || { echo "dpkg still knows a package"; return 1; }
}

check "dpkg installs all three packages into one root" \
  in_root -i "$common_package" "${program_package[mpich]}" "${program_package[openmpi]}"
check "the installed MPICH binary is exact under mpiexec.mpich" exact_run mpich "$root/usr/bin/parallel_floyd.mpich" 3 40
check "the installed Open MPI binary is exact under mpiexec.openmpi" \
  exact_run openmpi "$root/usr/bin/parallel_floyd.openmpi" 3 40
check "parallel_floyd is MPICH's build first" plain_names_lead_to mpich
check "the installed job script names its path and the installed binaries" \
  names_paths "$root/usr/share/parallel_floyd/slurm-job.sh" /usr/share/parallel_floyd/slurm-job.sh /usr/bin
check "update-alternatives chooses the Open MPI build" alternatives --quiet --set parallel_floyd /usr/bin/parallel_floyd.openmpi
check "parallel_floyd is then Open MPI's build" plain_names_lead_to openmpi
check "dpkg removes the Open MPI package" in_root --purge parallel-floyd-openmpi
check "parallel_floyd is MPICH's build again" plain_names_lead_to mpich
check "dpkg removes the others" in_root --purge parallel-floyd-mpich parallel-floyd-common
check "nothing of the packages is left" nothing_left

# srun's stand-in: records the process interface asked for, leaves srun's other options out and
# starts the job's two processes with the launcher of the MPI of that interface, each rank's
# output in files of its own (the launcher's merged stream can cut a line with another rank's
# output).
cat >"$work/srun" <<EOF
#!/usr/bin/env bash
arguments=()
for argument in "\$@"; do
  case "\$argument" in
    --mpi=pmi2) echo pmi2 >"$work/interface"; launch=("${launcher[mpich]}" -outfile-pattern "$work/ranks/out.%r" -errfile-pattern "$work/ranks/err.%r") ;;
    --mpi=pmix) echo pmix >"$work/interface"; launch=("${launcher[openmpi]}" --oversubscribe --output-filename "$work/ranks:nocopy") ;;
    --*) ;;
    *) arguments+=("\$argument") ;;
  esac
done
exec "\${launch[@]}" -n 2 "\${arguments[@]}"
EOF
chmod +x "$work/srun"

# Runs the job script as a batch job would, from another folder with srun on the path and the
# variables given: the binary of the MPI named must compute an exact result, started with the
# interface of that MPI.
job_runs() {
  local script="$1" mpi="$2"
  shift 2
  rm -rf "$work/ranks" "$work/interface" && mkdir -p "$work/submitted" "$work/ranks"
  (cd "$work/submitted" && env PATH="$work:$PATH" "$@" bash "$script" 7 >"$work/job.out" 2>&1) || { cat "$work/job.out"; return 1; }
  python3 tests/run_program.py --rank-files "$work/ranks" --procs 2 --vertices 7 >"$work/run.log" || { cat "$work/run.log"; return 1; }
  [ "$(cat "$work/interface")" = "${interface[$mpi]}" ] || { echo "srun --mpi=$(cat "$work/interface")"; return 1; }
}

# Both builds into one prefix, Open MPI's last: each by its MPI's name, the plain names its.
prefix="$work/prefix"
for mpi in "${mpis[@]}"; do
  cmake --install "${folder[$mpi]}" --prefix "$prefix" >/dev/null
  check "the installed $mpi binary is exact under its launcher" exact_run "$mpi" "$prefix/bin/parallel_floyd.$mpi" 4 11
done
check "the plain names lead to the build installed last" \
  test "$(readlink "$prefix/bin/parallel_floyd")/$(readlink "$prefix/share/man/man1/parallel_floyd.1")" = \
  parallel_floyd.openmpi/parallel_floyd.openmpi.1
job_script="$prefix/share/parallel_floyd/slurm-job.sh"
check "the installed job script names its path and the installed binaries" names_paths "$job_script" "$job_script" "$prefix/bin"
check "the installed job script runs parallel_floyd" job_runs "$job_script" openmpi
check "the installed job script runs the MPICH build for FLOYD_MPI=mpich" job_runs "$job_script" mpich FLOYD_MPI=mpich
check "the installed manual page shows its sections" shows_sections "$prefix/share/man/man1/parallel_floyd.1"

DESTDIR="$work/staged" cmake --install "${folder[mpich]}" --prefix /opt/parallel_floyd >/dev/null
check "under DESTDIR the binary goes below it" test -x "$work/staged/opt/parallel_floyd/bin/parallel_floyd.mpich"
check "under DESTDIR the job script names the final paths" \
  names_paths "$work/staged/opt/parallel_floyd/share/parallel_floyd/slurm-job.sh" \
  /opt/parallel_floyd/share/parallel_floyd/slurm-job.sh /opt/parallel_floyd/bin

echo "Package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
