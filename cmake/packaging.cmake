# Installs the program, its Slurm job script and its manual page; `cpack -G DEB` makes a Debian
# package of them.
include(GNUInstallDirs)

install(TARGETS parallel_floyd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/parallel_floyd.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The installed job script runs the installed binary: sbatch copies a script into Slurm's spool,
# so the script cannot find the binary beside itself. The binary's path is known only at install
# time, when --prefix may replace the configured prefix.
install(SCRIPT cmake/install-steps.cmake)
install(CODE "floyd_install_job_script(\"${PROJECT_SOURCE_DIR}/scripts/slurm-job.sh\"
  \"${CMAKE_INSTALL_DATADIR}/parallel_floyd\" \"${CMAKE_INSTALL_BINDIR}\" \"${PROJECT_BINARY_DIR}\")")

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "all shortest path lengths of a random graph by Floyd's algorithm over MPI")
set(FLOYD_PACKAGE_MAINTAINER "parallel_floyd developers <parallel_floyd@example.org>"
    CACHE STRING "Maintainer of the Debian package, as Name <address>")
set(CPACK_DEBIAN_PACKAGE_NAME parallel-floyd)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FLOYD_PACKAGE_MAINTAINER}")
# cpack puts the summary in front, as the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "parallel_floyd computes the lengths of the shortest
paths between all pairs of vertices of a random directed graph with positive
integer weights, by Floyd's algorithm spread over the processes of an MPI job,
each holding a contiguous block of rows. Rank 0 reads the number of vertices,
prints the graph, the matrix of shortest path lengths and the elapsed time.

The package holds the program, its manual page and a Slurm job script.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are the libraries the binary is linked against, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The launcher of the MPI library the binary is built with, by the library's name in Debian.
if("mpich" IN_LIST MPI_CXX_LIB_NAMES)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS mpich)
elseif("mpi" IN_LIST MPI_CXX_LIB_NAMES)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS openmpi-bin)
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS slurm-client)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# What only the package holds, in the places and forms Debian's policy gives: the copyright file
# and the changelog; the manual page compressed and the binary stripped.
string(TIMESTAMP FLOYD_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(cmake/changelog.in changelog @ONLY)
# cpack sets FloydPackaging for the install it makes the package of.
set(CPACK_CUSTOM_INSTALL_VARIABLES FloydPackaging=ON)
install(CODE "if(FloydPackaging)
  floyd_install_package_files(\"${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_PACKAGE_NAME}\"
    \"${PROJECT_SOURCE_DIR}/LICENSE\" \"${PROJECT_BINARY_DIR}/changelog\"
    \"${CMAKE_INSTALL_MANDIR}/man1/parallel_floyd.1\"
    \"${CMAKE_STRIP}\" \"${CMAKE_INSTALL_BINDIR}/parallel_floyd\")
endif()")

include(CPack)
