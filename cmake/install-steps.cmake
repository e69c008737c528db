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

# Writes the Slurm job script into install folder dir with its default binary set to the binary
# installed in bindir. The source script names its default in one line of the form
# default_binary="...".
function(floyd_install_job_script source dir bindir workdir)
  floyd_installed_path("${bindir}" BinDir)
  # Inside double quotes the shell still gives \, ", $ and ` their meaning.
  string(REGEX REPLACE "([\\\\\"$`])" "\\\\\\1" QuotedBinary "${BinDir}/parallel_floyd")
  file(READ "${source}" Script)
  string(REGEX MATCHALL "\ndefault_binary=\"[^\"\n]*\"\n" Defaults "${Script}")
  list(LENGTH Defaults DefaultCount)
  if(NOT DefaultCount EQUAL 1)
    message(FATAL_ERROR "${source} has ${DefaultCount} lines of the form default_binary=\"...\", not one")
  endif()
  string(REPLACE "${Defaults}" "\ndefault_binary=\"${QuotedBinary}\"\n" Script "${Script}")
  file(WRITE "${workdir}/slurm-job.sh" "${Script}")
  floyd_installed_path("${dir}" Destination)
  file(INSTALL "${workdir}/slurm-job.sh" DESTINATION "${Destination}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

# What a Debian package holds besides, and the forms it holds them in: the license as
# docdir/copyright, the changelog compressed, the manual page manpage compressed in place (without
# a time stamp, as the changelog), and the installed binary stripped by strip as Debian's
# packaging tools strip one, of its symbols and of the compiler's notes.
function(floyd_install_package_files docdir license changelog manpage strip binary)
  floyd_installed_path("${docdir}" DocDir)
  file(INSTALL "${license}" DESTINATION "${DocDir}" RENAME copyright)
  execute_process(COMMAND gzip -9n -c "${changelog}" OUTPUT_FILE "$ENV{DESTDIR}${DocDir}/changelog.gz"
                  COMMAND_ERROR_IS_FATAL ANY)
  floyd_installed_path("${manpage}" ManPage)
  execute_process(COMMAND gzip -9nf "$ENV{DESTDIR}${ManPage}" COMMAND_ERROR_IS_FATAL ANY)
  floyd_installed_path("${binary}" Binary)
  execute_process(COMMAND "${strip}" --remove-section=.comment --remove-section=.note --strip-unneeded
                          "$ENV{DESTDIR}${Binary}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()
