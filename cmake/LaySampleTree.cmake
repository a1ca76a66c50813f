# Lays the sample driver tree under a driver root without ever replacing a
# file that is already there, so that it can be run over a real driver
# installation and only fills in what is missing.
#
# Input variables:
#   KX_SAMPLE_SOURCE     the samples/driver folder (one folder per model)
#   KX_SAMPLE_DEST       the driver root to lay the models under, DESTDIR
#                        already in front of it
#   KX_SAMPLE_COMPANION  the companion program to put in each model's lpd/
#                        folder as kxpapertoolcups; empty to lay none
#   KX_SAMPLE_QUIET      when true, no message per file
#
# Used by the install rules (cmake --install with KX_INSTALL_SAMPLE_TREE) and
# by the demonstration, in script mode: cmake -DKX_SAMPLE_SOURCE=... -P this.
# The .keep files that hold the empty customtape/ folders in git are not
# laid; the folders are made instead.

foreach(var KX_SAMPLE_SOURCE KX_SAMPLE_DEST)
  if(NOT ${var})
    message(FATAL_ERROR "LaySampleTree: ${var} is not set")
  endif()
endforeach()
if(NOT IS_DIRECTORY "${KX_SAMPLE_SOURCE}")
  message(FATAL_ERROR "LaySampleTree: no sample tree at ${KX_SAMPLE_SOURCE}")
endif()
if(NOT KX_SAMPLE_DEST MATCHES "/$")
  string(APPEND KX_SAMPLE_DEST "/")
endif()

# kx_lay_file(<source> <destination path> <permissions...>): copies one
# file unless something (a file, a folder, a link) already has its name. The
# destination is the full path, DESTDIR included, which is why the copy is
# not made with file(INSTALL): that would put DESTDIR in front once more.
function(kx_lay_file source destination)
  if(EXISTS "${destination}" OR IS_SYMLINK "${destination}")
    if(NOT KX_SAMPLE_QUIET)
      message(STATUS "Keeping existing: ${destination}")
    endif()
    return()
  endif()
  if(NOT KX_SAMPLE_QUIET)
    message(STATUS "Installing: ${destination}")
  endif()
  file(COPY_FILE "${source}" "${destination}")
  file(CHMOD "${destination}" PERMISSIONS ${ARGN})
  # Listed in install_manifest.txt like every other installed file, that is
  # without DESTDIR.
  set(listed "${destination}")
  if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
    string(LENGTH "$ENV{DESTDIR}" destdir_length)
    string(SUBSTRING "${destination}" 0 ${destdir_length} head)
    if(head STREQUAL "$ENV{DESTDIR}")
      string(SUBSTRING "${destination}" ${destdir_length} -1 listed)
    endif()
  endif()
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${listed}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# kx_lay_folder(<path>): makes the folder and every missing folder above it
# with the permissions 0755, whatever the umask: the tools refuse to work in
# a folder that others can write. A folder that is already there keeps its
# permissions.
function(kx_lay_folder path)
  if(IS_DIRECTORY "${path}")
    return()
  endif()
  get_filename_component(parent "${path}" DIRECTORY)
  if(parent AND NOT parent STREQUAL path)
    kx_lay_folder("${parent}")
  endif()
  file(MAKE_DIRECTORY "${path}")
  file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

file(GLOB kx_models RELATIVE "${KX_SAMPLE_SOURCE}" "${KX_SAMPLE_SOURCE}/*")
list(SORT kx_models)
foreach(model IN LISTS kx_models)
  if(NOT IS_DIRECTORY "${KX_SAMPLE_SOURCE}/${model}")
    continue()
  endif()
  set(model_root "${KX_SAMPLE_DEST}${model}")

  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${KX_SAMPLE_SOURCE}/${model}"
       "${KX_SAMPLE_SOURCE}/${model}/*")
  list(SORT files)
  foreach(rel IN LISTS files)
    get_filename_component(name "${rel}" NAME)
    get_filename_component(dir "${rel}" DIRECTORY)
    # The label records folder starts empty: make it, lay no placeholder.
    kx_lay_folder("${model_root}/${dir}")
    if(name STREQUAL ".keep")
      continue()
    endif()
    kx_lay_file("${KX_SAMPLE_SOURCE}/${model}/${rel}" "${model_root}/${rel}"
                OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endforeach()

  if(KX_SAMPLE_COMPANION)
    kx_lay_folder("${model_root}/lpd")
    kx_lay_file("${KX_SAMPLE_COMPANION}" "${model_root}/lpd/kxpapertoolcups"
                OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
