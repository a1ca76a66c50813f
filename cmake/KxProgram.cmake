# kx_add_program(<name> LIBRARY <lib> MAIN <main.cc>
#                [COMPILE_OPTIONS ...] [LINK_OPTIONS ...])
#
# Builds the installed program <name> with the configured driver root and,
# for the process tests, a twin <name>-testroot whose driver root is a
# folder of the build tree (testroot/<name>/), so that tests that run the
# real binary never reach the real driver installation. Every program goes
# through here, also one that reads no driver tree: its process tests then
# run the same kind of twin as the others.
#
# kx_add_program_twin(<name> <twin> ROOT <driver root>)
#
# Builds one more binary <twin> of the program <name>, for the benchmarks,
# the demonstration's walk or the completion test, with its own driver root.
#
# Every binary of a program, the installed one and each twin, is made here
# by one recipe: the same main, library and compile and link options, so
# that the tests and benchmarks run what is installed. The global property
# KX_PROGRAM_BINARIES_<name> lists them, for the tests that check them all.
function(kx_add_program name)
  cmake_parse_arguments(ARG "" "LIBRARY;MAIN" "COMPILE_OPTIONS;LINK_OPTIONS" ${ARGN})
  get_filename_component(main "${ARG_MAIN}" ABSOLUTE)
  set_property(GLOBAL PROPERTY KX_PROGRAM_MAIN_${name} "${main}")
  set_property(GLOBAL PROPERTY KX_PROGRAM_LIBRARY_${name} "${ARG_LIBRARY}")
  set_property(GLOBAL PROPERTY KX_PROGRAM_COMPILE_OPTIONS_${name} "${ARG_COMPILE_OPTIONS}")
  set_property(GLOBAL PROPERTY KX_PROGRAM_LINK_OPTIONS_${name} "${ARG_LINK_OPTIONS}")
  _kx_add_program_binary(${name} ${name} "${KX_DRIVER_ROOT_WITH_SLASH}")
  if(KX_BUILD_TESTS)
    set(test_root "${CMAKE_BINARY_DIR}/testroot/${name}/")
    # The programs work only below folders that nobody else can write: the
    # build folder and the test roots get 0755 whatever the umask.
    foreach(folder "${CMAKE_BINARY_DIR}" "${CMAKE_BINARY_DIR}/testroot" "${test_root}")
      file(MAKE_DIRECTORY "${folder}")
      file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
           GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endforeach()
    kx_add_program_twin(${name} ${name}-testroot ROOT "${test_root}")
    set_property(GLOBAL PROPERTY KX_TESTROOT_${name} "${test_root}")
  endif()
endfunction()

function(kx_add_program_twin name twin)
  cmake_parse_arguments(ARG "" "ROOT" "" ${ARGN})
  get_property(known GLOBAL PROPERTY KX_PROGRAM_MAIN_${name} SET)
  if(NOT known)
    message(FATAL_ERROR "kx_add_program_twin(${name} ${twin}): no program ${name} was "
                        "made with kx_add_program before")
  endif()
  if(NOT ARG_ROOT)
    message(FATAL_ERROR "kx_add_program_twin(${name} ${twin}): ROOT is missing")
  endif()
  _kx_add_program_binary(${name} ${twin} "${ARG_ROOT}")
endfunction()

# One binary <target> of the program <name>, with driver root <root>.
function(_kx_add_program_binary name target root)
  get_property(main GLOBAL PROPERTY KX_PROGRAM_MAIN_${name})
  get_property(library GLOBAL PROPERTY KX_PROGRAM_LIBRARY_${name})
  get_property(compile_options GLOBAL PROPERTY KX_PROGRAM_COMPILE_OPTIONS_${name})
  get_property(link_options GLOBAL PROPERTY KX_PROGRAM_LINK_OPTIONS_${name})
  add_executable(${target} "${main}")
  target_link_libraries(${target} PRIVATE ${library})
  target_compile_definitions(${target} PRIVATE KX_DRIVER_ROOT_PATH="${root}")
  target_compile_options(${target} PRIVATE ${compile_options})
  target_link_options(${target} PRIVATE ${link_options})
  set_property(GLOBAL APPEND PROPERTY KX_PROGRAM_BINARIES_${name} ${target})
endfunction()
