# kx_add_program(<name> LIBRARY <lib> MAIN <main.cc>)
#
# Builds the installed program <name> with the configured driver root and,
# for the process tests, a twin <name>-testroot whose driver root is a
# folder of the build tree (testroot/<name>/), so that tests that run the
# real binary never reach the real driver installation.
function(kx_add_program name)
  cmake_parse_arguments(ARG "" "LIBRARY;MAIN" "" ${ARGN})
  add_executable(${name} ${ARG_MAIN})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARY})
  target_compile_definitions(${name} PRIVATE
    KX_DRIVER_ROOT_PATH="${KX_DRIVER_ROOT_WITH_SLASH}")

  if(KX_BUILD_TESTS)
    set(test_root "${CMAKE_BINARY_DIR}/testroot/${name}/")
    add_executable(${name}-testroot ${ARG_MAIN})
    target_link_libraries(${name}-testroot PRIVATE ${ARG_LIBRARY})
    target_compile_definitions(${name}-testroot PRIVATE
      KX_DRIVER_ROOT_PATH="${test_root}")
    set_property(GLOBAL PROPERTY KX_TESTROOT_${name} "${test_root}")
  endif()
endfunction()
