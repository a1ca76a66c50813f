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
  _kx_add_program_binary(${name} "${KX_DRIVER_ROOT_WITH_SLASH}")
  if(KX_BUILD_TESTS)
    set(test_root "${CMAKE_BINARY_DIR}/testroot/${name}/")
    # The programs work only below folders that nobody else can write: the
    # build folder and the test roots get 0755 whatever the umask.
    foreach(folder "${CMAKE_BINARY_DIR}" "${CMAKE_BINARY_DIR}/testroot" "${test_root}")
      file(MAKE_DIRECTORY "${folder}")
      file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
           GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endforeach()
    _kx_add_program_binary(${name}-testroot "${test_root}")
    set_property(GLOBAL PROPERTY KX_TESTROOT_${name} "${test_root}")
  endif()
endfunction()

# One binary of kx_add_program, with driver root root; the ARG_ variables
# are those of the calling kx_add_program.
function(_kx_add_program_binary target root)
  add_executable(${target} ${ARG_MAIN})
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARY})
  target_compile_definitions(${target} PRIVATE KX_DRIVER_ROOT_PATH="${root}")
  target_compile_options(${target} PRIVATE ${ARG_COMPILE_OPTIONS})
  target_link_options(${target} PRIVATE ${ARG_LINK_OPTIONS})
endfunction()
