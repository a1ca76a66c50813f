#!/bin/bash
# Fails when a program or one of its twins lacks a mark of the hardened
# build, as readelf shows it: a position-independent executable, bound at
# start (BIND_NOW) with its relocations read-only afterwards (GNU_RELRO),
# with the stack protector and the C library's checked functions
# (__*_chk) in use.
#
# Usage: hardening_test.sh <readelf> <program>...
set -u
readelf=$1
shift
status=0
for program in "$@"; do
  missing=()
  header=$(LC_ALL=C "$readelf" -h "$program") || {
    echo "cannot read $program"
    status=1
    continue
  }
  dynamic=$(LC_ALL=C "$readelf" -d "$program")
  segments=$(LC_ALL=C "$readelf" -l "$program")
  symbols=$(LC_ALL=C "$readelf" --dyn-syms -W "$program")
  grep -qE '^ +Type: +DYN ' <<<"$header" && grep -qE '\(FLAGS_1\).* PIE' <<<"$dynamic" ||
    missing+=("position-independent executable")
  grep -qE '\(FLAGS\).* BIND_NOW|\(FLAGS_1\).* NOW' <<<"$dynamic" || missing+=("BIND_NOW")
  grep -qE '^ +GNU_RELRO ' <<<"$segments" || missing+=("GNU_RELRO")
  grep -qE ' __stack_chk_fail(@|$)' <<<"$symbols" || missing+=("stack protector")
  grep -qE ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols" || missing+=("checked functions (__*_chk)")
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "$program lacks: $(IFS=,; echo "${missing[*]}" | sed 's/,/, /g')"
    status=1
  fi
done
[ "$status" -ne 0 ] || echo "hardened: $#"
exit $status
