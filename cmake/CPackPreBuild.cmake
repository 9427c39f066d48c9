# Runs in CPack on the staged files of each package, before they are packed:
# - bin/orvo loses its RUNPATH ($ORIGIN/../lib, for a prefix of the user's choice): a package
#   installs it beside the library in the system's folders, where the loader looks anyway;
# - a Debian package gets what Debian asks of every package: its copyright file and its
#   changelog under usr/share/doc/<package>/, and the manual page of orvo (cmake/debian/).
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(GLOB_RECURSE staged_files "${stage}/*")
list(FILTER staged_files INCLUDE REGEX "/bin/orvo$")
foreach(tool IN LISTS staged_files)
  file(RPATH_REMOVE FILE "${tool}")
endforeach()
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(doc_dir "${CPACK_ORVO_SOURCE_DIR}/cmake/debian")
# The time of the packing (SOURCE_DATE_EPOCH, when set, makes it reproducible).
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" upper)
  set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  set(root "${stage}/${component}")
  if(NOT IS_DIRECTORY "${root}")
    continue()
  endif()
  set(share "${root}${CPACK_PACKAGING_INSTALL_PREFIX}/share")
  file(MAKE_DIRECTORY "${share}/doc/${package}")
  configure_file("${doc_dir}/copyright" "${share}/doc/${package}/copyright" COPYONLY)
  # A package of its own making (no Debian revision): its changelog is plain "changelog".
  configure_file("${doc_dir}/changelog.in" "${share}/doc/${package}/changelog" @ONLY)
  # Compressed the way Debian wants it: best compression, no name or time stamp inside.
  execute_process(COMMAND gzip -9nf "${share}/doc/${package}/changelog"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on the changelog of ${package}")
  endif()
  if(EXISTS "${root}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/orvo")
    file(MAKE_DIRECTORY "${share}/man/man1")
    configure_file("${doc_dir}/orvo.1" "${share}/man/man1/orvo.1" COPYONLY)
    execute_process(COMMAND gzip -9nf "${share}/man/man1/orvo.1")
  endif()
  # Every file readable by all, only programs and folders executable (as Debian installs them).
  file(GLOB_RECURSE staged LIST_DIRECTORIES true "${root}/*")
  foreach(path IN LISTS staged)
    if(IS_SYMLINK "${path}")
      continue()
    elseif(IS_DIRECTORY "${path}" OR path MATCHES "/bin/[^/]+$")
      file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
        GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
      file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
endforeach()
