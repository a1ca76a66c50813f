# The printer models, read from common/models.txt, the one list of them.
#
# Sets KX_MODEL_KEYS and KX_MODEL_DIRECTORIES (in mediactl's order of trial)
# for the installation's per-model names, and writes the rows of the
# programs' model table to <build>/generated/common/model_list.inc, which
# common/model_table.cc includes. The file is rewritten only when its
# content changes, so configuring again rebuilds nothing.

set(kx_models_file "${PROJECT_SOURCE_DIR}/common/models.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${kx_models_file}")

file(STRINGS "${kx_models_file}" kx_model_lines)
set(KX_MODEL_KEYS "")
set(KX_MODEL_DIRECTORIES "")
set(kx_model_turns "")
set(kx_model_rows "")
set(kx_line_number 0)
foreach(line IN LISTS kx_model_lines)
  math(EXPR kx_line_number "${kx_line_number} + 1")
  if(line MATCHES "^[ \t]*(#.*)?$")
    continue()
  endif()
  if(NOT line MATCHES "^[ \t]*([A-Za-z0-9]+)[ \t]+([A-Za-z0-9]+)[ \t]+([1-9][0-9]*)[ \t]*$")
    message(FATAL_ERROR "${kx_models_file}:${kx_line_number}: expected "
                        "\"<key> <directory> <optconf's turn>\", got \"${line}\"")
  endif()
  set(key "${CMAKE_MATCH_1}")
  set(directory "${CMAKE_MATCH_2}")
  set(turn "${CMAKE_MATCH_3}")
  foreach(kind IN ITEMS KEYS DIRECTORIES)
    if(kind STREQUAL "KEYS")
      set(value "${key}")
    else()
      set(value "${directory}")
    endif()
    if(value IN_LIST KX_MODEL_${kind})
      message(FATAL_ERROR "${kx_models_file}:${kx_line_number}: \"${value}\" is listed twice")
    endif()
  endforeach()
  list(APPEND KX_MODEL_KEYS "${key}")
  list(APPEND KX_MODEL_DIRECTORIES "${directory}")
  list(APPEND kx_model_turns "${turn}")
  string(APPEND kx_model_rows "    {\"${key}\", \"${directory}\", ${turn}},\n")
endforeach()

# optconf's turns number the models from 1 without a gap or a repeat.
list(LENGTH KX_MODEL_DIRECTORIES kx_model_count)
if(kx_model_count EQUAL 0)
  message(FATAL_ERROR "${kx_models_file} lists no model")
endif()
foreach(turn RANGE 1 ${kx_model_count})
  list(FIND kx_model_turns "${turn}" kx_found)
  if(kx_found EQUAL -1)
    message(FATAL_ERROR "${kx_models_file}: no model has optconf's turn ${turn}; "
                        "the turns must number the ${kx_model_count} models from 1")
  endif()
endforeach()

file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/common/model_list.inc"
     CONTENT "// Made by the build from common/models.txt; edit that file instead.
// {key, directory, optconf's turn}, in mediactl's order of trial.
@kx_model_rows@" @ONLY)
