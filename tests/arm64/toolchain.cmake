# Cross-builds for arm64 with Debian's cross compiler, against the MPI and GoogleTest of
# Debian's arm64 packages unpacked in the folder ARM64_ROOT; the tests run under qemu-user,
# which takes that folder for the programs' loader and libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
if(NOT ARM64_ROOT)
  message(FATAL_ERROR "ARM64_ROOT names no folder of unpacked arm64 packages (tests/arm64/test-arm64.sh makes one)")
endif()
# The checks that CMake compiles in projects of their own see the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ARM64_ROOT)

# Libraries, headers and packages from the unpacked folder only; programs from the host.
set(CMAKE_FIND_ROOT_PATH ${ARM64_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The MPI compiler wrapper of the arm64 packages cannot run here: MPI is named directly, in the
# cache, where FindMPI looks, and again for each root.
set(MPI_SKIP_COMPILER_WRAPPER ON)
set(MPI_CXX_SKIP_MPICXX ON)
set(MPI_CXX_INCLUDE_PATH ${ARM64_ROOT}/usr/include/aarch64-linux-gnu/mpich CACHE STRING "MPI headers" FORCE)
set(MPI_CXX_LIB_NAMES mpich CACHE STRING "MPI libraries" FORCE)
set(MPI_mpich_LIBRARY ${ARM64_ROOT}/usr/lib/aarch64-linux-gnu/libmpich.so CACHE FILEPATH "libmpich" FORCE)

# The linker finds the libraries that libmpich needs in turn in the unpacked folder.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,-rpath-link,${ARM64_ROOT}/usr/lib/aarch64-linux-gnu:${ARM64_ROOT}/lib/aarch64-linux-gnu")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${ARM64_ROOT})
