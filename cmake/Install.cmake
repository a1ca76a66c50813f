# Installation: the three programs, the per-model names of mediactl and
# optconf with their manual pages, the copyright and changelog, the LPRng
# filter examples, the optional sample driver tree, and the settings of the
# Debian package that cpack builds from the same rules.
#
# Components: "Runtime" (programs, links, manual pages, documentation,
# examples) is what cmake --install lays and what the package holds;
# "SampleTree" (only with KX_INSTALL_SAMPLE_TREE) lays the sample models under
# the driver root and is never packaged.

include(GNUInstallDirs)

option(KX_INSTALL_SAMPLE_TREE
       "Install the sample models and the companion stand-in below the driver root" OFF)

# The Maintainer of the Debian package: whoever builds it for distribution
# sets their own. Taken from the Debian tools' DEBFULLNAME and DEBEMAIL when
# both are set at the first configure.
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(kx_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(kx_default_maintainer "Kestrix label tools maintainers <label-tools@kestrix.example>")
endif()
set(KX_PACKAGE_MAINTAINER "${kx_default_maintainer}" CACHE STRING
    "Maintainer of the Debian package, as \"Name <address>\"")
if(NOT KX_PACKAGE_MAINTAINER MATCHES "^[^<>]*[^<> ] <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "KX_PACKAGE_MAINTAINER must read \"Name <address>\", "
                      "not \"${KX_PACKAGE_MAINTAINER}\"")
endif()

# Manual pages and the changelog go out compressed with gzip -9n, as Debian
# wants them: made in the build tree, the same bytes every build.
set(kx_package_name "kx-label-tools")
set(kx_docdir "${CMAKE_INSTALL_DATADIR}/doc/${kx_package_name}")
find_program(KX_GZIP gzip REQUIRED)
set(kx_gzip_dir "${CMAKE_BINARY_DIR}/gzipped")
set(kx_gzipped "")
foreach(source IN ITEMS man/mediactl.8 man/optconf.8 man/pagefit.1 packaging/changelog)
  get_filename_component(name "${source}" NAME)
  add_custom_command(
    OUTPUT "${kx_gzip_dir}/${name}.gz"
    COMMAND "${CMAKE_COMMAND}" -DGZIP=${KX_GZIP} -DINPUT=${PROJECT_SOURCE_DIR}/${source}
            -DOUTPUT=${kx_gzip_dir}/${name}.gz -P "${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake"
    DEPENDS "${PROJECT_SOURCE_DIR}/${source}" "${PROJECT_SOURCE_DIR}/cmake/Gzip.cmake"
    COMMENT "Compressing ${source}"
    VERBATIM)
  list(APPEND kx_gzipped "${kx_gzip_dir}/${name}.gz")
endforeach()
file(MAKE_DIRECTORY "${kx_gzip_dir}")
add_custom_target(kx_gzipped_docs ALL DEPENDS ${kx_gzipped})

# The per-model names, one per model of KX_MODEL_DIRECTORIES
# (cmake/Models.cmake), read from the same list as the programs' model table
# so that they cannot drift from what the programs resolve. They are relative
# symbolic links made beside the built program and the compressed page, so
# that they work in the build tree as well, and installed as they are, so
# that they point at their neighbour in every prefix and under every DESTDIR.
set(kx_program_links "")
set(kx_manual_links "")
set(kx_link_commands "")
foreach(program mediactl optconf)
  # The folder the program is built in (no output folder is set for it).
  get_target_property(program_dir ${program} BINARY_DIR)
  foreach(directory IN LISTS KX_MODEL_DIRECTORIES)
    set(link "${program_dir}/${program}_${directory}")
    list(APPEND kx_link_commands COMMAND "${CMAKE_COMMAND}" -E create_symlink ${program} "${link}")
    list(APPEND kx_program_links "${link}")
    set(manual_link "${kx_gzip_dir}/${program}_${directory}.8.gz")
    list(APPEND kx_link_commands
         COMMAND "${CMAKE_COMMAND}" -E create_symlink ${program}.8.gz "${manual_link}")
    list(APPEND kx_manual_links "${manual_link}")
  endforeach()
endforeach()
add_custom_command(OUTPUT ${kx_program_links} ${kx_manual_links} ${kx_link_commands}
                   DEPENDS mediactl optconf "${kx_gzip_dir}/mediactl.8.gz"
                           "${kx_gzip_dir}/optconf.8.gz"
                   VERBATIM)
add_custom_target(kx_model_links ALL DEPENDS ${kx_program_links} ${kx_manual_links})

install(TARGETS mediactl optconf pagefit
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
# A stripped installation (cpack, or cmake --install --strip) also drops the
# compilers' version notes, which the start files bring in whatever the
# build's options, as Debian's own stripping does.
install(CODE "set(KX_STRIP \"${CMAKE_STRIP}\")
              set(KX_BINDIR \"${CMAKE_INSTALL_BINDIR}\")" COMPONENT Runtime)
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program IN ITEMS mediactl optconf pagefit)
      set(file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${KX_BINDIR}/${program}")
      execute_process(COMMAND "${KX_STRIP}" --remove-section=.comment --remove-section=.note
                              "${file}" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "${KX_STRIP} --remove-section=.comment ${file}: ${status}")
      endif()
    endforeach()
  endif()
]] COMPONENT Runtime)
install(FILES ${kx_program_links} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(FILES "${kx_gzip_dir}/mediactl.8.gz" "${kx_gzip_dir}/optconf.8.gz" ${kx_manual_links}
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT Runtime)
install(FILES "${kx_gzip_dir}/pagefit.1.gz"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)

# Completion for bash: one file that serves every per-model name, found by
# bash-completion, which loads completions by command name, through a
# relative link of each name to it.
set(kx_completion_dir "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
set(kx_completion_build_dir "${CMAKE_BINARY_DIR}/completion")
set(kx_completion_file "${kx_completion_build_dir}/${kx_package_name}")
set(KX_COMPLETION_NAMES "")
set(kx_completion_links "")
set(kx_completion_link_commands "")
foreach(program mediactl optconf)
  foreach(directory IN LISTS KX_MODEL_DIRECTORIES)
    string(APPEND KX_COMPLETION_NAMES " ${program}_${directory}")
    set(link "${kx_completion_build_dir}/${program}_${directory}")
    list(APPEND kx_completion_links "${link}")
    list(APPEND kx_completion_link_commands
         COMMAND "${CMAKE_COMMAND}" -E create_symlink ${kx_package_name} "${link}")
  endforeach()
endforeach()
string(STRIP "${KX_COMPLETION_NAMES}" KX_COMPLETION_NAMES)
configure_file("${PROJECT_SOURCE_DIR}/packaging/bash-completion.in" "${kx_completion_file}" @ONLY)
add_custom_command(OUTPUT ${kx_completion_links} ${kx_completion_link_commands} VERBATIM)
add_custom_target(kx_completion_links ALL DEPENDS ${kx_completion_links})
install(FILES "${kx_completion_file}" ${kx_completion_links}
        DESTINATION "${kx_completion_dir}" COMPONENT Runtime)

# lintian's overrides, each with the reason it is right.
install(FILES "${PROJECT_SOURCE_DIR}/packaging/lintian-overrides"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME ${kx_package_name}
        COMPONENT Runtime)

# The copyright in Debian's machine-readable format, and the changelog.
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" "${kx_gzip_dir}/changelog.gz"
        DESTINATION ${kx_docdir} COMPONENT Runtime)

# The sample LPRng filter and printcap entry that put pagefit to work, as
# examples beside the documentation: an administrator adapts and copies them.
set(kx_lprng_samples "${PROJECT_SOURCE_DIR}/samples/lprng")
install(PROGRAMS "${kx_lprng_samples}/kxlabelfilter"
        DESTINATION ${kx_docdir}/examples/lprng COMPONENT Runtime)
install(FILES "${kx_lprng_samples}/printcap" "${kx_lprng_samples}/README.md"
        DESTINATION ${kx_docdir}/examples/lprng COMPONENT Runtime)

# The sample tree goes below the driver root compiled into the programs, not
# below the install prefix, and never replaces a file that is there.
if(KX_INSTALL_SAMPLE_TREE)
  install(CODE "
    set(KX_SAMPLE_SOURCE \"${PROJECT_SOURCE_DIR}/samples/driver\")
    set(KX_SAMPLE_DEST \"\$ENV{DESTDIR}${KX_DRIVER_ROOT_WITH_SLASH}\")
    set(KX_SAMPLE_COMPANION \"$<TARGET_FILE:kxpapertoolcups>\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/LaySampleTree.cmake\")
  " COMPONENT SampleTree)
endif()

# Debian package: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME "${kx_package_name}")
set(CPACK_PACKAGE_VENDOR "Label tools maintainers")
set(CPACK_PACKAGE_CONTACT "${KX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "label-printer driver tools for the LPRng spooler")
set(CPACK_PACKAGE_DESCRIPTION
    "mediactl adds and removes user-defined label formats, optconf shows and
changes a printer model's print settings, and pagefit tells the spooler's
filter script how to fit a job's page onto the label. mediactl and optconf
are installed once per printer model (mediactl_rx4410e, optconf_mk340rx, ...).")
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
# The package's time stamps (cmake/PackageEpoch.cmake, run by cpack).
find_program(KX_GIT git)
find_program(KX_DPKG_PARSECHANGELOG dpkg-parsechangelog)
set(CPACK_KX_GIT "${KX_GIT}")
set(CPACK_KX_DPKG_PARSECHANGELOG "${KX_DPKG_PARSECHANGELOG}")
set(CPACK_KX_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/PackageEpoch.cmake")
# Folders of the package's archive, as the installation makes them
# (cmake/Reproducible.cmake), whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
# Only the Runtime component: the sample tree lies outside the prefix and
# must never be packaged over a real driver's files.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Runtime;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "admin")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# pagefit's answers name pstops, from psutils.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "psutils")
find_program(KX_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KX_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Without dpkg-dev the libraries the programs link are named by hand.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
include(CPack)

include(${CMAKE_CURRENT_LIST_DIR}/Demo.cmake)
