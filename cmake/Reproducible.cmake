# What makes two builds of one commit give the same bytes, wherever their
# source and build folders lie and whenever they run. The package's own
# time stamps are set when cpack runs (cmake/PackageEpoch.cmake).

# The folders are mapped out of debugging information and __FILE__, so that
# they leave no trace in the objects, nor in the build identifier the
# linker computes over them. The compiler takes the last map that fits, so
# the build folder, often inside the source folder, comes last; each is
# also given as the compiler sees it once links are resolved, since it
# records its working folder that way.
function(_kx_map_folder folder name)
  add_compile_options("-ffile-prefix-map=${folder}=${name}")
  file(REAL_PATH "${folder}" real)
  if(NOT real STREQUAL folder)
    add_compile_options("-ffile-prefix-map=${real}=${name}")
  endif()
endfunction()
_kx_map_folder("${PROJECT_SOURCE_DIR}" .)
_kx_map_folder("${PROJECT_BINARY_DIR}" build)
# __DATE__ and __TIME__ would put the build's time into the programs.
add_compile_options(-Wdate-time)

# Folders made by the installation, and so in the package, get the same
# permissions whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
