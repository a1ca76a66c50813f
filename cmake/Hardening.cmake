# The hardening flags of a Debian build (dpkg-buildflags with
# hardening=+all), given here once for every target of the build: the
# programs, all their twins, the libraries they link and the tests.
# mediactl and optconf run as root over files that other users can write,
# so they are built the way a distribution builds such programs.
#
# KX_HARDENING is on by default and off by default in the sanitizer and fuzz
# builds: those check the code, not what is shipped, and the sanitizers
# bring their own checks of the same faults.

if(KX_SANITIZE OR KX_BUILD_FUZZERS)
  set(kx_hardening_default OFF)
else()
  set(kx_hardening_default ON)
endif()
option(KX_HARDENING "Build with the hardening flags of a Debian build" ${kx_hardening_default})

if(KX_HARDENING)
  # The checked variants of the C library's string and memory functions.
  # They act only where the compiler optimises; the test bodies, built at
  # -O0, simply go without them.
  add_compile_definitions(_FORTIFY_SOURCE=2)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # The build makes executables and static libraries linked into them, and
  # nothing else: position-independent executable code everywhere.
  add_compile_options(-fPIE)
  add_link_options(-pie)
  # Relocations resolved at start and their tables read-only afterwards.
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

# Whether the build is hardened as a distribution checks it: with the
# flags, and optimised, without which the checked functions are not used.
if(KX_HARDENING AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(KX_HARDENED_BUILD ON)
else()
  set(KX_HARDENED_BUILD OFF)
endif()
