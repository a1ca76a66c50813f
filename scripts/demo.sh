#!/usr/bin/env bash
# Walks the road of one label format through a sample driver tree, printing
# every step and its result: mediactl adds MyLabel to the rx4410e model,
# optconf lists it and selects it as the media size, the settings file holds
# its identifier, mediactl removes it, and the settings file is back at the
# standard size 50x30. Any step that does not give the expected result ends
# the walk with a non-zero status.
#
# The programs must have been built with their driver root set to --root,
# which must lie inside --work's parent folder (the build folder): the walk
# deletes it and lays the sample tree there afresh. Nothing outside the
# build folder is touched and no root rights are needed.
#
# Usage: demo.sh --mediactl BIN --optconf BIN --companion BIN
#                --samples DIR --root DIR --work DIR --cmake CMAKE
#        demo.sh --check-folders DIR
# The second form only checks that DIR and the folders above it are ones
# the tools accept above a driver tree, as the build does before it builds
# the demonstration; it prints nothing when they are, and the folder at
# fault with its fix otherwise (status 1).
set -euo pipefail

die() {
  printf '\nDEMO FAILED: %s\n' "$*" >&2
  exit 1
}

# What the README says at "Two commands".
clone_sentence="The clone must not be writable by its group or others (clone under umask 022, \
or run chmod go-w on it): the tools refuse a driver tree below such a folder."

# check_folders <folder>: the folder and every one above it up to / are
# owned by root or the running user, and writable by nobody else (a group
# of root's aside), as the tools demand of the folders above a driver tree;
# a sticky folder of root's, such as /tmp, is accepted. Otherwise names the
# first folder at fault with the fix that fits it, and the sentence above.
check_folders() {
  local d me uid gid mode problem fix
  d=$(cd "$1" && pwd -P)
  me=$(id -u)
  while :; do
    read -r uid gid mode < <(stat -c '%u %g %a' "$d")
    mode=$((8#$mode))
    problem=
    if [ "$uid" != 0 ] && [ "$uid" != "$me" ]; then
      problem="is owned by another user"
      fix="keep the clone under folders owned by root or by you"
    elif [ "$uid" = 0 ] && ((mode & 01000)); then
      :
    elif ((mode & 2)) || { ((mode & 020)) && [ "$gid" != 0 ]; }; then
      if ((mode & 2)); then problem="is writable by others"; else problem="is writable by its group"; fi
      if [ "$uid" = "$me" ]; then
        fix="run chmod go-w $d"
      else
        fix="keep the clone in a folder only root or you can write"
      fi
    fi
    if [ -n "$problem" ]; then
      printf '%s %s; %s.\n%s\n' "$d" "$problem" "$fix" "$clone_sentence" >&2
      return 1
    fi
    [ "$d" != / ] || return 0
    d=$(dirname "$d")
  done
}

if [ "${1-}" = --check-folders ]; then
  [ $# -eq 2 ] || die "--check-folders takes one folder"
  check_folders "$2"
  exit
fi

mediactl_bin= optconf_bin= companion_bin= samples= root= work= cmake_bin=
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || die "option $1 needs a value"
  case "$1" in
    --mediactl) mediactl_bin=$2 ;;
    --optconf) optconf_bin=$2 ;;
    --companion) companion_bin=$2 ;;
    --samples) samples=$2 ;;
    --root) root=$2 ;;
    --work) work=$2 ;;
    --cmake) cmake_bin=$2 ;;
    *) die "unknown option $1" ;;
  esac
  shift 2
done
for v in mediactl_bin optconf_bin companion_bin samples root work cmake_bin; do
  [ -n "${!v}" ] || die "--${v%_bin} is missing"
done
root=${root%/}/
build=$(dirname "$work")
case "$root" in
  "$build"/?*) ;;
  *) die "the driver root $root is not inside the build folder $build; refusing to wipe it" ;;
esac

model=rx4410e
queue=RX-4410E
label=MyLabel
inf=${root}${model}/inf
func=$inf/kx${model}func
rc=$inf/kx${model}rc
paperinf=$inf/paperinf${model}pt1
imaging=$inf/ImagingArea
dimension=$inf/PaperDimension
tab=$'\t'

step=0
heading() {
  step=$((step + 1))
  printf '\n=== Step %d: %s\n' "$step" "$*"
}

# run <expected status> <command...>: shows the command as typed, its
# output, and its exit status; the output is kept in $out.
out=
run() {
  local expected=$1 status=0
  shift
  printf '$ %s\n' "$*"
  out=$("$@" 2>&1) || status=$?
  [ -z "$out" ] || printf '%s\n' "$out"
  printf -- '-> exit status %d\n' "$status"
  [ "$status" -eq "$expected" ] || die "step $step: '$*' ended with status $status, expected $expected"
}

# run_quiet <expected status> <command...>: like run, but keeps the output
# to itself.
run_quiet() {
  local expected=$1 status=0
  shift
  printf '$ %s\n' "$*"
  out=$("$@" 2>&1) || status=$?
  printf -- '-> exit status %d (%d lines of output)\n' "$status" "$(printf '%s\n' "$out" | wc -l)"
  [ "$status" -eq "$expected" ] || die "step $step: '$*' ended with status $status, expected $expected"
}

# show <file> <pattern>: the lines of a file that hold a fixed text.
show() {
  printf '  %s:\n' "${1#"$root"}"
  grep -F -- "$2" "$1" | sed 's/^/    /' || true
}

# expect_line <file> <exact line>: the file holds exactly this line.
expect_line() {
  grep -qxF -- "$2" "$1" || die "step $step: ${1#"$root"} lacks the line '$2'"
}

check_folders "$(dirname "$build")" || die "the tools would refuse the driver tree under $build"

heading "lay the sample driver tree under $root"
rm -rf "$root" "$work"
# The tools work only in folders that nobody else can write, from / down:
# the build folder and the tree get 0755 whatever the umask.
mkdir -p "$root" "$work/bin"
d=${root%/}
while [ "$d" != "$build" ]; do
  chmod 0755 "$d"
  d=$(dirname "$d")
done
chmod go-w "$build"
"$cmake_bin" -DKX_SAMPLE_SOURCE="$samples" -DKX_SAMPLE_DEST="$root" \
  -DKX_SAMPLE_COMPANION="$companion_bin" -DKX_SAMPLE_QUIET=ON \
  -P "$(dirname "$0")/../cmake/LaySampleTree.cmake"
(cd "$root" && find . -mindepth 1 | LC_ALL=C sort | sed 's/^\.\//  /')
[ -x "${root}${model}/lpd/kxpapertoolcups" ] || die "no companion program in ${model}/lpd"
expect_line "$rc" "MediaSize=50x30"

# Per-model names, as an installation has them; they are run by their bare
# name so that the program sees exactly that name.
for dir in "$samples"/*/; do
  m=$(basename "$dir")
  ln -s "$mediactl_bin" "$work/bin/mediactl_$m"
  ln -s "$optconf_bin" "$work/bin/optconf_$m"
done
export PATH="$work/bin:$PATH"
printf '  per-model names in %s: %s\n' "$work/bin" "$(cd "$work/bin" && echo *)"

heading "add the label format $label (62 x 100 mm die-cut label, 3 mm gap and margins)"
run 0 mediactl_$model -P $queue -n $label -w 62 -h 100 -g 3 -t 3 -b 3 -l 3 -r 3 -S 1
record=$inf/customtape/$label.bin
[ "$(stat -c %s "$record" 2>/dev/null)" = 132 ] || die "step $step: no 132-byte record at $record"
printf '  %s: %s bytes\n' "${record#"$root"}" "$(stat -c %s "$record")"
entry=$(grep -xE "KxL[0-9A-F]{12}/$label" "$func") || die "step $step: no entry for $label in the function file"
[ "$(printf '%s\n' "$entry" | wc -l)" -eq 1 ] || die "step $step: more than one entry for $label"
id=${entry%%/*}
grep -A1 -xF '[CustomTape]' "$func" | grep -qxF "$entry" ||
  die "step $step: the entry is not the first line of the CustomTape section"
printf '  identifier: %s\n' "$id"
show "$func" "$id"
show "$paperinf" "$id"
show "$imaging" "$id"
show "$dimension" "$id"
expect_line "$paperinf" "$id/$label:${tab}661${tab}1110"
expect_line "$imaging" "$id${tab}:${tab}8.50${tab}8.50${tab}167.24${tab}274.96"
expect_line "$dimension" "$id${tab}:${tab}175.75${tab}283.46"

heading "optconf lists $label among the media sizes"
run 0 optconf_$model -P $queue
printf '%s\n' "$out" | grep -qxF "   $label   : $label" ||
  die "step $step: the usage listing does not show $label"

heading "select $label as the media size"
run 0 optconf_$model -P $queue -media $label

heading "the settings file holds the label's identifier"
printf '$ cat %s\n' "${rc#"$root"}"
sed 's/^/  /' "$rc"
expect_line "$rc" "MediaSize=$id"

heading "remove the label format $label"
run 0 mediactl_$model -P $queue -d $label
for f in "$func" "$paperinf" "$rc" "$imaging" "$dimension"; do
  ! grep -qF -- "$id" "$f" || die "step $step: ${f#"$root"} still holds $id"
done
printf '  no file of %s/inf holds %s any more\n' "$model" "$id"

heading "the settings file is back at the standard size"
show "$rc" "MediaSize="
expect_line "$rc" "MediaSize=50x30"
run_quiet 0 optconf_$model -P $queue
! printf '%s\n' "$out" | grep -qF "$label" || die "step $step: the usage listing still shows $label"
printf '  the usage listing no longer shows %s\n' "$label"

printf '\nDemonstration complete: %s was added, listed, selected, removed, and MediaSize=50x30 is back.\n' "$label"
