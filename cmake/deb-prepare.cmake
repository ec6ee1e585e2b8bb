# Runs inside cpack after the files are staged for the Debian package: the
# manual pages and the changelog go compressed, as Debian's rules want them.
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_DIRECTORY}/*.1" "${CPACK_TEMPORARY_DIRECTORY}/*/changelog")
foreach(file IN LISTS staged)
  execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
