#!/bin/bash
# Fails when a program that is built to load no C++ runtime library needs
# it after all: readelf lists the shared libraries each program names, and
# none may be the C++ runtime library, its support library libgcc_s or the
# maths library, which none of them uses.
#
# Usage: no_cxx_runtime_test.sh <readelf> <program>...
set -u
readelf=$1
shift
status=0
for program in "$@"; do
  if ! dynamic=$(LC_ALL=C "$readelf" -d "$program"); then
    echo "cannot read the dynamic section of $program"
    status=1
    continue
  fi
  needed=$(grep -E '\(NEEDED\).*\[(libstdc\+\+|libgcc_s|libm)\.so' <<<"$dynamic")
  if [ -n "$needed" ]; then
    echo "$program needs libraries it must not load:"
    echo "$needed"
    status=1
  fi
done
exit $status
