# The demonstration target: `cmake --build <dir> --target demo` (or the
# workflow preset "demo") lays the sample driver tree fresh under the
# configured driver root and walks one label format from mediactl through
# optconf and back (scripts/demo.sh).
#
# The walk wipes the driver root before it lays the tree, so it runs only
# when the driver root lies inside this build folder; otherwise the target
# says how to configure a build for it and fails.

string(FIND "${KX_DRIVER_ROOT_WITH_SLASH}" "${CMAKE_BINARY_DIR}/" kx_root_position)
if(kx_root_position EQUAL 0)
  # The tools refuse a tree below a folder its group or others can write,
  # such as a clone made under umask 002: the demonstration stops here,
  # before it builds, with the folder at fault and its fix.
  get_filename_component(kx_build_parent "${CMAKE_BINARY_DIR}" DIRECTORY)
  execute_process(COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/demo.sh"
                          --check-folders "${kx_build_parent}"
                  RESULT_VARIABLE kx_folders_result)
  if(NOT kx_folders_result EQUAL 0)
    message(FATAL_ERROR "demo: stopped before building, for the folder named above")
  endif()
  add_custom_target(demo
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/demo.sh"
            --mediactl "$<TARGET_FILE:mediactl>"
            --optconf "$<TARGET_FILE:optconf>"
            --companion "$<TARGET_FILE:kxpapertoolcups>"
            --samples "${PROJECT_SOURCE_DIR}/samples/driver"
            --root "${KX_DRIVER_ROOT_WITH_SLASH}"
            --work "${CMAKE_BINARY_DIR}/demo"
            --cmake "${CMAKE_COMMAND}"
    USES_TERMINAL VERBATIM)
  add_dependencies(demo mediactl optconf pagefit kxpapertoolcups)
else()
  set(kx_demo_reason "the driver root ${KX_DRIVER_ROOT_WITH_SLASH} is not inside this build folder")
  add_custom_target(demo
    COMMAND "${CMAKE_COMMAND}" -E echo "demo: ${kx_demo_reason}."
    COMMAND "${CMAKE_COMMAND}" -E echo "demo: run it with: cmake --workflow --preset demo"
    COMMAND "${CMAKE_COMMAND}" -E false
    VERBATIM)
endif()
