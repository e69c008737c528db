# Install-time steps that install(FILES) cannot do: paths known only once the install's prefix is.
# file(INSTALL) puts DESTDIR in front of an absolute destination; other commands need it added.

# The absolute path of install folder dir (relative to the prefix, or absolute), without DESTDIR.
function(floyd_installed_path dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# The installed binary without the build folder's library search path, as install(TARGETS)
# installs a binary: the libraries are found where the system keeps them.
function(floyd_install_binary binary)
  floyd_installed_path("${binary}" Binary)
  file(RPATH_REMOVE FILE "$ENV{DESTDIR}${Binary}")
endfunction()

# The Slurm job script's line name="...", which names a path, set to path.
function(floyd_set_script_path script name path out)
  # Inside double quotes the shell still gives \, ", $ and ` their meaning.
  string(REGEX REPLACE "([\\\\\"$`])" "\\\\\\1" Quoted "${path}")
  string(REGEX MATCHALL "\n${name}=\"[^\"\n]*\"\n" Lines "${script}")
  list(LENGTH Lines Count)
  if(NOT Count EQUAL 1)
    message(FATAL_ERROR "the job script has ${Count} lines of the form ${name}=\"...\", not one")
  endif()
  string(REPLACE "${Lines}" "\n${name}=\"${Quoted}\"\n" Script "${script}")
  set(${out} "${Script}" PARENT_SCOPE)
endfunction()

# Writes the Slurm job script into install folder dir with its own path and its binaries set to
# those installed in bindir: parallel_floyd, and the build of each MPI by its name. The source
# script names each in one line of the form job_script="...", default_binary="...",
# mpich_binary="..." and openmpi_binary="...", and its comments name it scripts/slurm-job.sh.
function(floyd_install_job_script source dir bindir workdir)
  floyd_installed_path("${bindir}" BinDir)
  floyd_installed_path("${dir}" Destination)
  file(READ "${source}" Script)
  floyd_set_script_path("${Script}" job_script "${Destination}/slurm-job.sh" Script)
  string(REPLACE "scripts/slurm-job.sh" "${Destination}/slurm-job.sh" Script "${Script}")
  floyd_set_script_path("${Script}" default_binary "${BinDir}/parallel_floyd" Script)
  foreach(Mpi mpich openmpi)
    floyd_set_script_path("${Script}" ${Mpi}_binary "${BinDir}/parallel_floyd.${Mpi}" Script)
  endforeach()
  file(WRITE "${workdir}/slurm-job.sh" "${Script}")
  file(INSTALL "${workdir}/slurm-job.sh" DESTINATION "${Destination}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

# Outside a package, the plain names parallel_floyd and parallel_floyd.1 as links to the binary
# and the manual page installed last; in a package, update-alternatives makes them.
function(floyd_install_plain_names binary manpage)
  foreach(File binary manpage)
    floyd_installed_path("${${File}}" Path)
    get_filename_component(Folder "${Path}" DIRECTORY)
    get_filename_component(Name "${Path}" NAME)
    string(REGEX REPLACE "parallel_floyd\\.[^.]+" "parallel_floyd" Plain "${Name}")
    message(STATUS "Linking: $ENV{DESTDIR}${Folder}/${Plain} -> ${Name}")
    file(CREATE_LINK "${Name}" "$ENV{DESTDIR}${Folder}/${Plain}" SYMBOLIC)
  endforeach()
endfunction()

# What a Debian package holds besides: the license as docdir/copyright and the changelog
# compressed (without a time stamp).
function(floyd_install_package_docs docdir license changelog)
  floyd_installed_path("${docdir}" DocDir)
  file(INSTALL "${license}" DESTINATION "${DocDir}" RENAME copyright)
  execute_process(COMMAND gzip -9n -c "${changelog}" OUTPUT_FILE "$ENV{DESTDIR}${DocDir}/changelog.gz"
                  COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# The forms a Debian package holds the program in: the manual page manpage compressed in place
# (without a time stamp), and the installed binary stripped by strip as Debian's packaging tools
# strip one, of its symbols and of the compiler's notes.
function(floyd_install_package_program manpage strip binary)
  floyd_installed_path("${manpage}" ManPage)
  execute_process(COMMAND gzip -9nf "$ENV{DESTDIR}${ManPage}" COMMAND_ERROR_IS_FATAL ANY)
  floyd_installed_path("${binary}" Binary)
  execute_process(COMMAND "${strip}" --remove-section=.comment --remove-section=.note --strip-unneeded
                          "$ENV{DESTDIR}${Binary}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()
