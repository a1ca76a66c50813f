# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE).
#
# The members of the .deb archive take their modes from cpack's umask, which
# nothing here can set: a umask other than 022, the one Debian's tools
# package with, gives other bytes, and is said.
execute_process(COMMAND sh -c umask OUTPUT_VARIABLE kx_umask OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT kx_umask MATCHES "^0*22$")
  message(WARNING "umask ${kx_umask}: the package's archive members get other modes than "
                  "with umask 022, and the package other bytes. Run cpack with umask 022.")
endif()

# Every time stamp of the Debian package, of its archive members and of the
# files inside them, is SOURCE_DATE_EPOCH, so that two builds of one commit
# give the same bytes. A distribution's build sets it from its changelog and
# is left alone; otherwise it is the date of the last commit of the source,
# taken at packaging time so that it follows every new commit, or, in a
# source tree without its history, the date of packaging/changelog's latest
# entry.

if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  return()
endif()

set(kx_epoch "")
if(CPACK_KX_GIT)
  execute_process(COMMAND "${CPACK_KX_GIT}" -C "${CPACK_KX_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE kx_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE kx_status ERROR_QUIET)
  if(NOT kx_status EQUAL 0)
    set(kx_epoch "")
  endif()
endif()
if(NOT kx_epoch MATCHES "^[0-9]+$" AND CPACK_KX_DPKG_PARSECHANGELOG)
  execute_process(COMMAND "${CPACK_KX_DPKG_PARSECHANGELOG}"
                          -l "${CPACK_KX_SOURCE_DIR}/packaging/changelog" -S Timestamp
                  OUTPUT_VARIABLE kx_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE kx_status ERROR_QUIET)
  if(NOT kx_status EQUAL 0)
    set(kx_epoch "")
  endif()
endif()
if(kx_epoch MATCHES "^[0-9]+$")
  set(ENV{SOURCE_DATE_EPOCH} "${kx_epoch}")
else()
  message(WARNING "Neither the source's history nor dpkg-parsechangelog gives a date: "
                  "the package carries the time of packaging and is not reproducible. "
                  "Set SOURCE_DATE_EPOCH to make it so.")
endif()
