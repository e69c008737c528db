#!/usr/bin/env bash
# The program and its tests cross-built for arm64 with Debian's cross compiler and run under
# qemu-user: the unit tests, the collective tests and the program's runs under the host's
# mpiexec.mpich, whose every rank is an arm64 process under its own qemu-aarch64.
# MPICH, GoogleTest, the C library and all they need come from Debian's arm64 packages, fetched
# with a private apt configuration (the machine's sources and keyring, a state and cache of its
# own) and unpacked into a folder of the build, which qemu takes for the ranks' root: the
# machine's package architectures stay as they are, and nothing is registered or mounted.
# ARM64_BUILD names the build folder; JOBS caps the parallel build and test jobs.
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh g++-aarch64-linux-gnu qemu-user cmake make mpich python3
jobs="${JOBS:-$(nproc)}"
build="$PWD/${ARM64_BUILD:-build-arm64}"
root="$build/root"
apt="$build/apt"

# What the arm64 programs need at run time, with all that it needs in turn.
runtime=(libc6 libstdc++6 libmpich12)
# Headers and libraries to build against, without their dependencies (the arm64 compilers,
# for which the cross compiler stands in).
development=(libmpich-dev libgtest-dev googletest)

# A private apt configuration: arm64 alone, an empty list of installed packages, its own lists
# and cache; the sources, their keyring and the machine's apt settings are the system's.
write_apt_config() {
  mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/development" "$apt/preferences.d"
  : >"$apt/status"
  cat >"$apt/apt.conf" <<EOF
APT::Architecture "arm64";
APT::Architectures { "arm64"; };
APT::Install-Recommends "false";
APT::Sandbox::User "$(id -un)";
Dir::State "$apt";
Dir::State::Lists "$apt/lists";
Dir::State::status "$apt/status";
Dir::Cache "$apt";
Dir::Cache::Archives "$apt/archives";
Dir::Etc::Preferences "$apt/preferences";
Dir::Etc::PreferencesParts "$apt/preferences.d";
EOF
}

# Fetches the packages and unpacks them into the root, once for a build folder.
make_root() {
  local stamp="$root/.packages"
  [ "$(cat "$stamp" 2>/dev/null)" = "${runtime[*]} ${development[*]}" ] && return 0
  echo "=== arm64 packages into $root"
  rm -rf "$root" "$apt"
  write_apt_config
  export APT_CONFIG="$apt/apt.conf"
  apt-get update -qq
  apt-get install -qq -y --download-only "${runtime[@]}" >/dev/null
  (cd "$apt/development" && apt-get download -qq "${development[@]}")
  mkdir -p "$root"
  for package in "$apt"/archives/*.deb "$apt"/development/*.deb; do
    dpkg-deb -x "$package" "$root"
  done
  unset APT_CONFIG
  echo "${runtime[*]} ${development[*]}" >"$stamp"
}

# Every source of the program compiles for arm64, also one the build leaves out.
check_sources() {
  local source
  for source in $(find src -name '*.cpp' | sort); do
    aarch64-linux-gnu-g++ -std=c++17 -fsyntax-only -Wall -Wextra -Iinclude \
      -I"$root/usr/include/aarch64-linux-gnu/mpich" "$source"
  done
}

# The kernel's vectors of 16 bytes are NEON's: its objects add and take minima four lanes at once.
check_neon() {
  local objects minima
  objects=$(find "$build" -path '*floyd_kernel_*' -name '*.o')
  minima=$(aarch64-linux-gnu-objdump -d $objects | grep -cE 'smin[[:space:]]+v[0-9]+\.4s' || true)
  if [ "$minima" -eq 0 ]; then
    echo "FAILED: the kernel's objects hold no NEON minimum of four lanes" >&2
    exit 1
  fi
}

make_root
check_sources
echo "=== suite in $build (arm64 under qemu-aarch64)"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=tests/arm64/toolchain.cmake -DARM64_ROOT="$root" \
  -DBUILD_TESTING=ON -DMPIEXEC_EXECUTABLE="$(command -v mpiexec.mpich)" >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
check_neon
# The ranks of one machine reach each other through UCX's shared memory: with its TCP transport
# as well, a rank's MPI_Finalize under the emulator now and then spins without end.
export UCX_TLS=self,sm
(cd "$build" && ctest --output-on-failure -j "$jobs")
