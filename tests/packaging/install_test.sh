#!/usr/bin/env bash
# Installs the build tree into scratch folders, once with --prefix and once
# with DESTDIR (with the configured prefix and with --prefix /usr), and
# checks that exactly the three programs, their eighteen per-model links,
# the compressed manual pages with theirs, the completion file for bash with
# its, the copyright, the changelog, the LPRng examples and the lintian
# overrides land there and nowhere else, that the links are relative,
# and that running a link selects a model while a name without a model key
# does not. Then lays the sample tree over a scratch driver root that already
# holds some files, which must be kept.
set -euo pipefail

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

build= scratch= install_prefix= bindir= mandir= datadir= samples= lay_script= cmake_bin=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2 ;;
    --scratch) scratch=$2 ;;
    --install-prefix) install_prefix=$2 ;;
    --bindir) bindir=$2 ;;
    --mandir) mandir=$2 ;;
    --datadir) datadir=$2 ;;
    --samples) samples=$2 ;;
    --lay-script) lay_script=$2 ;;
    --cmake) cmake_bin=$2 ;;
    *) fail "unknown option $1" ;;
  esac
  shift 2
done

models=(mk310 mk320 mk330 mk340rx mk360wl rx4410e rx4420c rx4430ewd rx4430e)

rm -rf "$scratch"
mkdir -p "$scratch"

# The files and links an installation below <prefix> must consist of,
# relative to the folder (DESTDIR, or the prefix itself with prefix /) that
# holds the prefix.
expected_listing() {
  local p=${1#/}
  {
    for program in mediactl optconf pagefit; do echo "$p/$bindir/$program"; done
    echo "$p/$mandir/man8/mediactl.8.gz"
    echo "$p/$mandir/man8/optconf.8.gz"
    echo "$p/$mandir/man1/pagefit.1.gz"
    echo "$p/$datadir/doc/kx-label-tools/copyright"
    echo "$p/$datadir/doc/kx-label-tools/changelog.gz"
    for f in README.md kxlabelfilter printcap; do echo "$p/$datadir/doc/kx-label-tools/examples/lprng/$f"; done
    echo "$p/$datadir/bash-completion/completions/kx-label-tools"
    echo "$p/$datadir/lintian/overrides/kx-label-tools"
    for m in "${models[@]}"; do
      for program in mediactl optconf; do
        echo "$p/$bindir/${program}_$m"
        echo "$p/$mandir/man8/${program}_$m.8.gz"
        echo "$p/$datadir/bash-completion/completions/${program}_$m"
      done
    done
  } | sed 's#//*#/#g; s#^/##' | LC_ALL=C sort
}

# check_tree <top> <prefix>: top holds exactly the installation below
# prefix, and nothing else.
check_tree() {
  local top=$1 prefix=$2
  local got want
  got=$(cd "$top" && find . \( -type f -o -type l \) | sed 's#^\./##' | LC_ALL=C sort)
  want=$(expected_listing "$prefix")
  [ "$got" = "$want" ] || fail "files under $top differ from the expected installation:
$(diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") || true)"
  local dir="$top/${prefix#/}"
  for program in mediactl optconf pagefit; do
    [ -f "$dir/$bindir/$program" ] && [ ! -L "$dir/$bindir/$program" ] &&
      [ -x "$dir/$bindir/$program" ] || fail "$dir/$bindir/$program is not an executable file"
  done
  for m in "${models[@]}"; do
    for program in mediactl optconf; do
      [ "$(readlink "$dir/$bindir/${program}_$m")" = "$program" ] ||
        fail "$dir/$bindir/${program}_$m does not point at its neighbour $program"
      [ "$(readlink "$dir/$mandir/man8/${program}_$m.8.gz")" = "$program.8.gz" ] ||
        fail "$dir/$mandir/man8/${program}_$m.8.gz does not point at $program.8.gz"
      [ "$(readlink "$dir/$datadir/bash-completion/completions/${program}_$m")" = kx-label-tools ] ||
        fail "$dir/$datadir/bash-completion/completions/${program}_$m does not point at kx-label-tools"
    done
  done
}

# Every path the install step reported lies inside the scratch folder once
# DESTDIR (the first argument, if any) is put in front of it.
check_manifest() {
  local destdir=${1:-} manifest=$build/install_manifest_Runtime.txt
  [ -s "$manifest" ] || fail "no install manifest at $manifest"
  while IFS= read -r path; do
    case "$destdir$path" in
      "$scratch"/*) ;;
      *) fail "installed outside the scratch folder: $destdir$path" ;;
    esac
  done <"$manifest"
}

# Only the Runtime component: a build configured with KX_INSTALL_SAMPLE_TREE
# would otherwise lay the sample tree under its real driver root.
install_runtime() {
  "$cmake_bin" --install "$build" --component Runtime "$@" >"$scratch/install.log" ||
    fail "cmake --install $* failed: $(cat "$scratch/install.log")"
}

install_runtime --prefix "$scratch/prefix"
check_manifest
check_tree "$scratch/prefix" /

DESTDIR="$scratch/destdir" install_runtime
check_manifest "$scratch/destdir"
check_tree "$scratch/destdir" "$install_prefix"

DESTDIR="$scratch/destdir-usr" install_runtime --prefix /usr
check_manifest "$scratch/destdir-usr"
check_tree "$scratch/destdir-usr" /usr

# Running a link: the program sees the link's name and takes its model from
# it; without a model key in the name it refuses. Run by bare name through
# PATH so that the scratch path plays no part in the name.
bin=$scratch/prefix/$bindir
expect_run() {
  local name=$1 want=$2 want_status=${3:-0} out got status
  out=$(PATH="$bin:/usr/bin:/bin" "$name" 2>&1; printf '|%d' "$?")
  status=${out##*|}
  got=${out%|*}
  [ "$status" -eq "$want_status" ] || fail "$name ended with status $status, not $want_status"
  [ "$got" = "$want" ] || fail "$name printed
$got
instead of
$want"
}
help_start='===========================
 LPRng Paper Size Tool (v 0.1)'
for m in "${models[@]}"; do
  out=$(PATH="$bin:/usr/bin:/bin" "mediactl_$m") || fail "mediactl_$m ended with status $?"
  case "$out" in
    "$help_start"*) ;;
    *) fail "mediactl_$m did not print the help text: $out" ;;
  esac
  expect_run "optconf_$m" "Usage:
optconf_$m -P [printer name] <[option command] [setting]>...

 optconf_$m -P <queue>
   lists the settings with their switches and choices or ranges, and the label formats.
 optconf_$m -P <queue> <switch> <value> ...
   changes settings, for example -copy 2 -cutend ON; optconf(8) has every switch.
"
done
# Without a model key in the name: the line on standard output, then the
# reason with every installed name on standard error, and status 2.
for tool in mediactl optconf; do
  names=""
  for m in "${models[@]}"; do names="${names:+$names, }${tool}_$m"; done
  expect_run "$tool" "$tool is invalid.

$tool: no model in the program name '$tool'; the names are $names
" 2
done
expect_run pagefit ""

# The sample tree over a driver root that already holds a settings file and
# a companion program of its own: those stay, the rest is laid, the
# placeholders of the empty customtape/ folders are not.
root=$scratch/driver-root
mkdir -p "$root/rx4410e/inf" "$root/mk340rx/lpd"
printf '[rx4410e]\nMediaSize=40x40\n' >"$root/rx4410e/inf/kxrx4410erc"
printf '#!/bin/sh\nexit 0\n' >"$root/mk340rx/lpd/kxpapertoolcups"
cp "$root/rx4410e/inf/kxrx4410erc" "$scratch/rc.before"
cp "$root/mk340rx/lpd/kxpapertoolcups" "$scratch/companion.before"
printf '#!/bin/sh\nexit 0\n# stand-in\n' >"$scratch/companion"
lay() {
  "$cmake_bin" -DKX_SAMPLE_SOURCE="$samples" -DKX_SAMPLE_DEST="$root" \
    -DKX_SAMPLE_COMPANION="$scratch/companion" -P "$lay_script" >"$scratch/lay.log" 2>&1 ||
    fail "laying the sample tree failed: $(cat "$scratch/lay.log")"
}
lay
cmp -s "$scratch/rc.before" "$root/rx4410e/inf/kxrx4410erc" || fail "an existing settings file was replaced"
cmp -s "$scratch/companion.before" "$root/mk340rx/lpd/kxpapertoolcups" ||
  fail "an existing companion program was replaced"
grep -q "Keeping existing: $root/rx4410e/inf/kxrx4410erc" "$scratch/lay.log" ||
  fail "keeping the existing settings file was not reported"
cmp -s "$scratch/companion" "$root/rx4410e/lpd/kxpapertoolcups" || fail "no companion laid for rx4410e"
[ -x "$root/rx4410e/lpd/kxpapertoolcups" ] || fail "the laid companion program is not executable"
for model_dir in "$samples"/*/; do
  m=$(basename "$model_dir")
  [ -d "$root/$m/inf/customtape" ] || fail "no customtape folder for $m"
  [ -z "$(ls -A "$root/$m/inf/customtape")" ] || fail "the customtape folder of $m is not empty"
  for f in "$model_dir"inf/*; do
    [ -f "$f" ] || continue
    target=$root/$m/inf/$(basename "$f")
    [ "$target" = "$root/rx4410e/inf/kxrx4410erc" ] && continue
    cmp -s "$f" "$target" || fail "$target was not laid from $f"
  done
done
find "$root" -name .keep | grep -q . && fail "a .keep placeholder was laid"
listing_before=$(cd "$root" && find . -printf '%p %s %m\n' | LC_ALL=C sort)
lay
listing_after=$(cd "$root" && find . -printf '%p %s %m\n' | LC_ALL=C sort)
[ "$listing_before" = "$listing_after" ] || fail "laying the sample tree again changed it"

echo "install layout: 3 programs, 18 links, manual pages, completion, documentation, sample tree: all as expected"
