# kx_add_program(<name> LIBRARY <lib> MAIN <main.cc>
#                [COMPILE_OPTIONS ...] [LINK_OPTIONS ...])
#
# Builds the installed program <name> with the configured driver root and,
# for the process tests, a twin <name>-testroot whose driver root is a
# folder of the build tree (testroot/<name>/), so that tests that run the
# real binary never reach the real driver installation. Every program goes
# through here, also one that reads no driver tree: its process tests then
# run the same kind of twin as the others. Both binaries are built with the
# given compile and link options, so that the tests run what is installed.
function(kx_add_program name)
  cmake_parse_arguments(ARG "" "LIBRARY;MAIN" "COMPILE_OPTIONS;LINK_OPTIONS" ${ARGN})
  add_executable(${name} ${ARG_MAIN})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARY})
  target_compile_definitions(${name} PRIVATE
    KX_DRIVER_ROOT_PATH="${KX_DRIVER_ROOT_WITH_SLASH}")
  target_compile_options(${name} PRIVATE ${ARG_COMPILE_OPTIONS})
  target_link_options(${name} PRIVATE ${ARG_LINK_OPTIONS})

  if(KX_BUILD_TESTS)
    set(test_root "${CMAKE_BINARY_DIR}/testroot/${name}/")
    add_executable(${name}-testroot ${ARG_MAIN})
    target_link_libraries(${name}-testroot PRIVATE ${ARG_LIBRARY})
    target_compile_definitions(${name}-testroot PRIVATE
      KX_DRIVER_ROOT_PATH="${test_root}")
    target_compile_options(${name}-testroot PRIVATE ${ARG_COMPILE_OPTIONS})
    target_link_options(${name}-testroot PRIVATE ${ARG_LINK_OPTIONS})
    set_property(GLOBAL PROPERTY KX_TESTROOT_${name} "${test_root}")
  endif()
endfunction()
