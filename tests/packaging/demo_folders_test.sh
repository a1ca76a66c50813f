#!/usr/bin/env bash
# The demonstration in a clone its group can write (made under umask 002):
# configuring it stops before anything is built, with the folder at fault,
# its fix and the README's sentence; a clone only its owner can write
# passes the check.
set -euo pipefail

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

source_dir= scratch= cmake_bin=
while [ $# -gt 0 ]; do
  case "$1" in
    --source) source_dir=$2 ;;
    --scratch) scratch=$2 ;;
    --cmake) cmake_bin=$2 ;;
    *) fail "unknown option $1" ;;
  esac
  shift 2
done

rm -rf "$scratch"
mkdir -p "$scratch/clone"
scratch=$(cd "$scratch" && pwd -P)
clone=$scratch/clone
# A group other than root's, as a user private group is.
group=$(id -g)
[ "$group" != 0 ] || group=65534
chgrp "$group" "$clone" || {
  echo "SKIP: cannot give $clone a group other than root's"
  exit 77
}
chmod 0775 "$clone"

sentence="The clone must not be writable by its group or others (clone under umask 022, or run chmod go-w on it): the tools refuse a driver tree below such a folder."
expected="$clone is writable by its group; run chmod go-w $clone.
$sentence"

status=0
got=$(bash "$source_dir/scripts/demo.sh" --check-folders "$clone" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "the check ended with status $status, expected 1"
[ "$got" = "$expected" ] || fail "the check said: $got"

# The demonstration's own configuration, with its build folder in the clone.
status=0
got=$("$cmake_bin" -S "$source_dir" -B "$clone/build-demo" -DKX_BUILD_TESTS=OFF \
  -DKX_DRIVER_ROOT="$clone/build-demo/driver-root/" 2>&1) || status=$?
[ "$status" -ne 0 ] || fail "the demonstration was configured in a clone its group can write"
grep -qxF "$sentence" <<<"$got" || fail "the configuration did not give the sentence: $got"
grep -qF "demo: stopped before building" <<<"$got" || fail "no word of the stop: $got"
[ ! -e "$clone/build-demo/Makefile" ] || fail "a build was set up"

chmod 0755 "$clone"
got=$(bash "$source_dir/scripts/demo.sh" --check-folders "$clone" 2>&1) ||
  fail "a clone only its owner can write is refused: $got"
[ -z "$got" ] || fail "the check said: $got"
echo "the demonstration stops before building in a clone its group can write"
