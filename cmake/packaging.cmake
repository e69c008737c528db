# Installs the program and its manual page under the name of its MPI (parallel_floyd.mpich,
# parallel_floyd.openmpi), so that builds against either MPI install side by side, and the Slurm
# job script; `cpack -G DEB` makes two Debian packages of them: parallel-floyd-MPI with the
# program and parallel-floyd-common with the job script, which both MPIs' packages share.
include(GNUInstallDirs)

# The MPI's name in the installed file names and the package's, as Debian names it in its own
# (mpicxx.mpich, mpicxx.openmpi).
if("mpich" IN_LIST MPI_CXX_LIB_NAMES)
  set(FloydDetectedMpi mpich)
elseif(MPI_CXX_LIBRARIES MATCHES "openmpi")
  set(FloydDetectedMpi openmpi)
else()
  set(FloydDetectedMpi mpi)
endif()
set(FLOYD_MPI_NAME "${FloydDetectedMpi}" CACHE STRING
    "The MPI's name in the installed binary's and the package's names (mpich, openmpi)")
set(FloydBinary "${CMAKE_INSTALL_BINDIR}/parallel_floyd.${FLOYD_MPI_NAME}")
set(FloydManPage "${CMAKE_INSTALL_MANDIR}/man1/parallel_floyd.${FLOYD_MPI_NAME}.1")

# install(TARGETS) cannot rename, so the binary is installed as a file and loses the search path
# of the build folder's libraries as install(TARGETS) would have it lose.
install(PROGRAMS $<TARGET_FILE:parallel_floyd> DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME parallel_floyd.${FLOYD_MPI_NAME} COMPONENT program)
install(FILES docs/parallel_floyd.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        RENAME parallel_floyd.${FLOYD_MPI_NAME}.1 COMPONENT program)
install(SCRIPT cmake/install-steps.cmake COMPONENT program)
install(SCRIPT cmake/install-steps.cmake COMPONENT common)
install(CODE "floyd_install_binary(\"${FloydBinary}\")" COMPONENT program)

# The installed job script runs the installed binaries: sbatch copies a script into Slurm's spool,
# so the script cannot find them beside itself. Their path is known only at install time, when
# --prefix may replace the configured prefix.
install(CODE "floyd_install_job_script(\"${PROJECT_SOURCE_DIR}/scripts/slurm-job.sh\"
  \"${CMAKE_INSTALL_DATADIR}/parallel_floyd\" \"${CMAKE_INSTALL_BINDIR}\" \"${PROJECT_BINARY_DIR}\")"
  COMPONENT common)

set(FLOYD_PACKAGE_MAINTAINER "parallel_floyd developers <parallel_floyd@example.org>"
    CACHE STRING "Maintainer of the Debian packages, as Name <address>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program common)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FLOYD_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Each MPI's title in the descriptions, the package of its launcher, and the priority of its
# binary as parallel_floyd: MPICH's first, the MPI the project runs on one machine.
set(FloydMpiTitle_mpich MPICH)
set(FloydMpiTitle_openmpi "Open MPI")
set(FloydLauncherPackage_mpich mpich)
set(FloydLauncherPackage_openmpi openmpi-bin)
set(FloydPriority_mpich 50)
set(FloydPriority_openmpi 40)
# Another MPI goes by its name, after both, with no launcher's package known.
if(NOT DEFINED FloydMpiTitle_${FLOYD_MPI_NAME})
  set(FloydMpiTitle_${FLOYD_MPI_NAME} "${FLOYD_MPI_NAME}")
  set(FloydPriority_${FLOYD_MPI_NAME} 10)
endif()
set(FloydMpiTitle "${FloydMpiTitle_${FLOYD_MPI_NAME}}")

set(FloydAbout "parallel_floyd computes the lengths of the shortest paths between all pairs
of vertices of a random directed graph with positive integer weights, by
Floyd's algorithm spread over the processes of an MPI job, each holding a
contiguous block of rows. Rank 0 reads the number of vertices, prints the
graph, the matrix of shortest path lengths and the elapsed time.")

set(FloydProgramPackage parallel-floyd-${FLOYD_MPI_NAME})
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME ${FloydProgramPackage})
# The dependencies are the libraries the binary is linked against, as dpkg-shlibdeps finds them,
# the job script's package and the MPI's launcher.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "parallel-floyd-common (= ${PROJECT_VERSION})")
if(FloydLauncherPackage_${FLOYD_MPI_NAME})
  string(APPEND CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS ", ${FloydLauncherPackage_${FLOYD_MPI_NAME}}")
endif()
# Each synopsis starts with what tells the packages apart, as `dpkg -l` cuts it to the terminal.
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "${FloydMpiTitle} build of parallel_floyd: shortest paths by Floyd's algorithm
${FloydAbout}

This package holds the program built with ${FloydMpiTitle}, as
parallel_floyd.${FLOYD_MPI_NAME}, with its manual page, and offers it as
parallel_floyd through update-alternatives.")

set(CPACK_DEBIAN_COMMON_PACKAGE_NAME parallel-floyd-common)
set(CPACK_DEBIAN_COMMON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_COMMON_PACKAGE_RECOMMENDS "parallel-floyd-mpich | parallel-floyd-openmpi")
set(CPACK_DEBIAN_COMMON_PACKAGE_SUGGESTS slurm-client)
set(CPACK_DEBIAN_COMMON_DESCRIPTION "Slurm job script of parallel_floyd: shortest paths by Floyd's algorithm
${FloydAbout}

This package holds the Slurm job script, which runs the program of
parallel-floyd-mpich or parallel-floyd-openmpi.")

# parallel_floyd and its manual page through update-alternatives, as the MPIs' own commands.
set(FloydPriority "${FloydPriority_${FLOYD_MPI_NAME}}")
foreach(Script postinst prerm)
  configure_file(cmake/${Script}.in ${Script} @ONLY FILE_PERMISSIONS
                 OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND CPACK_DEBIAN_PROGRAM_PACKAGE_CONTROL_EXTRA "${PROJECT_BINARY_DIR}/${Script}")
endforeach()

# What only the packages hold, in the places and forms Debian's policy gives: each package's
# copyright file and changelog; the manual page compressed and the binary stripped; and not the
# plain names, which update-alternatives makes.
string(TIMESTAMP FLOYD_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
# cpack sets FloydPackaging for the installs it makes the packages of.
set(CPACK_CUSTOM_INSTALL_VARIABLES FloydPackaging=ON)
foreach(Component program common)
  string(TOUPPER ${Component} Upper)
  set(FloydPackageName ${CPACK_DEBIAN_${Upper}_PACKAGE_NAME})
  configure_file(cmake/changelog.in changelog-${Component} @ONLY)
  install(CODE "if(FloydPackaging)
    floyd_install_package_docs(\"${CMAKE_INSTALL_DATADIR}/doc/${FloydPackageName}\"
      \"${PROJECT_SOURCE_DIR}/LICENSE\" \"${PROJECT_BINARY_DIR}/changelog-${Component}\")
  endif()" COMPONENT ${Component})
endforeach()
install(CODE "if(FloydPackaging)
  floyd_install_package_program(\"${FloydManPage}\" \"${CMAKE_STRIP}\" \"${FloydBinary}\")
else()
  floyd_install_plain_names(\"${FloydBinary}\" \"${FloydManPage}\")
endif()" COMPONENT program)

include(CPack)
