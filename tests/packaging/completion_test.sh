#!/usr/bin/env bash
# Drives the bash completion that the Debian package installs, taken from
# the package the package test made (dpkg-deb -x, no root needed), in a
# plain bash without bash-completion: each case sets COMP_WORDS and
# COMP_CWORD as bash would, calls the completion function and compares the
# words it offers, sorted, with the expected ones. The programs it runs are
# twins of mediactl and optconf whose driver root holds the sample trees,
# with label formats added to rx4410e, a model without a tree (mk310) and
# two damaged ones. The function must print nothing itself.
# Exits 77 (skipped) where dpkg-deb is missing.
set -euo pipefail

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

package_scratch= scratch= root= samples= mediactl= optconf=
while [ $# -gt 0 ]; do
  case "$1" in
    --package-scratch) package_scratch=$2 ;;
    --scratch) scratch=$2 ;;
    --root) root=$2 ;;
    --samples) samples=$2 ;;
    --mediactl) mediactl=$2 ;;
    --optconf) optconf=$2 ;;
    *) fail "unknown option $1" ;;
  esac
  shift 2
done

command -v dpkg-deb >/dev/null || {
  echo "SKIP: dpkg-deb is not installed"
  exit 77
}

debs=("$package_scratch"/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single package in $package_scratch: ${debs[*]}"
rm -rf "$scratch" "$root"
mkdir -p "$scratch" "$root"
dpkg-deb -x "${debs[0]}" "$scratch/package"
completions=$scratch/package/usr/share/bash-completion/completions
file=$completions/kx-label-tools
[ -f "$file" ] || fail "the package has no $file"
bash -n "$file" || fail "$file is not valid bash"

# The sample trees, with label formats in rx4410e's function file whose
# names need quoting, are of 8, 9 and 10 bytes around the listing's column
# of 9, or read like a standard media size.
cp -R "$samples"/. "$root"
find "$root" -name .keep -delete
labels=('Shelf' 'Shelf 2' "it's" 'a:b=c' '$HOME*' 'Eight__8' 'Exactly_9' 'Ten_chars_'
  'A label name of thirty-two bytes' '30x30')
i=0
for name in "${labels[@]}"; do
  printf 'KxL%02X3201E%01X%04X/%s\n' "${#name}" $((i % 16)) "$i" "$name"
  i=$((i + 1))
done >>"$root/rx4410e/inf/kxrx4410efunc"
# Damaged trees: a settings file without its header, and a function file
# that is a FIFO, which the programs refuse without waiting on it.
mkdir -p "$root/rx4420c/inf" "$root/rx4430e/inf"
cp "$samples/rx4410e/inf/kxrx4410efunc" "$root/rx4420c/inf/kxrx4420cfunc"
tail -n +2 "$samples/rx4410e/inf/kxrx4410erc" >"$root/rx4420c/inf/kxrx4420crc"
mkfifo "$root/rx4430e/inf/kxrx4430efunc"
cp "$samples/rx4410e/inf/kxrx4410erc" "$root/rx4430e/inf/kxrx4430erc"

# The per-model names, as the package lays them, for the twins.
bin=$scratch/bin
mkdir -p "$bin"
for m in mk310 mk340rx rx4410e rx4420c rx4430e; do
  ln -s "$mediactl" "$bin/mediactl_$m"
  ln -s "$optconf" "$bin/optconf_$m"
done

# Files for -rcfile, in the folder the completion runs in.
work=$scratch/work
mkdir -p "$work/sub"
touch "$work/settings rc" "$work/other"

# complete_words <word>...: the words of the command line, the last one
# being completed; prints what the function offers, one per line, sorted.
# The function's own output, on either stream, fails the test.
complete_words() {
  local own=$scratch/own-output
  (cd "$work" && PATH="$bin:/usr/bin:/bin" bash --norc --noprofile -c '
    source "$1" || exit 1
    own=$2
    shift 2
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    _kx_label_tools >"$own" 2>&1
    [ ! -s "$own" ] || { printf "the function printed: %s\n" "$(cat "$own")" >&2; exit 1; }
    [ "${#COMPREPLY[@]}" -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}"
  ' _ "$file" "$own" "$@") | LC_ALL=C sort
  [ "${PIPESTATUS[0]}" -eq 0 ]
}

# lines <word>...: the words one per line, sorted, as complete_words gives.
lines() {
  [ $# -eq 0 ] || printf '%s\n' "$@" | LC_ALL=C sort
}

cases=0
# check <what> <expected, from lines> <word>...
check() {
  local what=$1 want=$2 got
  shift 2
  got=$(complete_words "$@") || fail "$what: the completion failed"
  [ "$got" = "$want" ] || fail "$what: completing '$*' offered
$(printf '%s\n' "$got" | sed 's/^/  [/; s/$/]/')
instead of
$(printf '%s\n' "$want" | sed 's/^/  [/; s/$/]/')"
  cases=$((cases + 1))
}

mediactl_switches=(-P -n -d -w -h -g -b -t -r -l -S -m -o)
optconf_switches=(-copy -cutlabel -cutend -trimtape -compress -brit -cont -half -mirro -rotate
  -peeler -quality -reso -feed -media -collate -rcfile)
media=(30x30 40x40 40x50 40x60 50x30 51x26 60x60 57X1 58X1)
# In the order of labels above; 30x30 last.
quoted_labels=('Shelf' 'Shelf\ 2' "it\\'s" 'a\:b\=c' '\$HOME\*' 'Eight__8' 'Exactly_9'
  'Ten_chars_' 'A\ label\ name\ of\ thirty-two\ bytes' '30x30')

# mediactl: switch and value alternate; its switches and -S's values come
# from its help text, the labels after -d from optconf's listing of the
# same model.
check "mediactl's switches and --check" "$(lines "${mediactl_switches[@]}" --check)" mediactl_rx4410e ''
check "mediactl's switches after a pair, and --repair" "$(lines "${mediactl_switches[@]}" --repair)" \
  mediactl_rx4410e -P q -
check "--check at the first word" "$(lines --check)" mediactl_rx4410e --
check "--repair after the queue" "$(lines --repair)" mediactl_rx4410e -P q --
check "no --repair after another pair" "" mediactl_rx4410e -d q --
check "no --check or --repair later" "" mediactl_rx4410e -P q -d x --
check "mediactl's switches from a prefix" "$(lines -d)" mediactl_rx4410e -P q -d
check "labels after -d" "$(lines "${quoted_labels[@]}")" mediactl_rx4410e -P q -d ''
check "labels from a prefix" "$(lines 'Shelf' 'Shelf\ 2')" mediactl_rx4410e -P q -d Sh
check "labels after an escaped blank" "$(lines 'Shelf\ 2')" mediactl_rx4410e -P q -d 'Shelf\ '
check "labels in an open single quote" "$(lines 'Shelf 2')" mediactl_rx4410e -P q -d "'Shelf "
check "a quote in an open single quote" "$(lines "it'\\''s")" mediactl_rx4410e -P q -d "'i"
check "labels in an open double quote" "$(lines '\$HOME*')" mediactl_rx4410e -P q -d '"$'
check "a label with word breaks" "$(lines 'a\:b\=c')" mediactl_rx4410e -P q -d a
check "a label of 32 bytes" "$(lines 'A\ label\ name\ of\ thirty-two\ bytes')" \
  mediactl_rx4410e -P q -d 'A\ '
check "labels after -d, queue later" "$(lines "${quoted_labels[@]}")" mediactl_rx4410e -d ''
check "labels after -d behind a pair" "$(lines Ten_chars_)" mediactl_rx4410e -P q -S 1 -d T
check "the values of -S" "$(lines 0 1 2)" mediactl_rx4410e -P q -S ''
check "nothing after -w" "" mediactl_rx4410e -P q -w ''
check "nothing after -n" "" mediactl_rx4410e -P q -n ''
check "nothing after -P" "" mediactl_rx4410e -P ''
check "mediactl by its path" "$(lines Shelf 'Shelf\ 2')" "$bin/mediactl_rx4410e" -P q -d Sh
check "no labels without a tree" "" mediactl_mk310 -P q -d ''
check "switches without a tree" "$(lines "${mediactl_switches[@]}" --repair)" mediactl_mk310 -P q ''
check "no labels in a model without any" "" mediactl_mk340rx -P q -d ''
check "no labels from a damaged settings file" "" mediactl_rx4420c -P q -d ''
check "no labels from a FIFO" "" mediactl_rx4430e -P q -d ''

# optconf: -P first, then a queue, then switch and value pairs; the
# switches and choices from its listing of the model.
check "optconf's first switch" "$(lines -P)" optconf_rx4410e ''
check "nothing for the queue" "" optconf_rx4410e -P ''
check "optconf's switches" "$(lines "${optconf_switches[@]}")" optconf_rx4410e -P q ''
check "optconf's switches from a prefix" "$(lines -collate -compress -cont -copy -cutend -cutlabel)" \
  optconf_rx4410e -P q -c
check "optconf's switches after a pair" "$(lines -media -mirro)" optconf_rx4410e -P q -copy 2 -m
check "the choices of -half" "$(lines ERROR BINARY DITHER)" optconf_rx4410e -P q -half ''
check "the choices of -quality" "$(lines SPEED QUALITY)" optconf_rx4410e -P q -copy 3 -quality ''
check "the choices of -cutend" "$(lines OFF ON)" optconf_rx4410e -P q -cutend ''
check "the choices of -collate" "$(lines OFF ON)" optconf_rx4410e -P q -collate O
# The label 30x30 reads like the standard size: offered once.
check "media sizes and labels" "$(lines "${media[@]}" "${quoted_labels[@]:0:9}")" \
  optconf_rx4410e -P q -media ''
check "media sizes from a prefix" "$(lines 50x30 51x26 57X1 58X1)" optconf_rx4410e -P q -media 5
check "media sizes of another model" "$(lines "${media[@]}")" optconf_mk340rx -P q -media ''
check "nothing after a numeric switch" "" optconf_rx4410e -P q -brit ''
check "nothing after an unknown switch" "" optconf_rx4410e -P q -bogus ''
check "files after -rcfile" "$(lines 'settings rc' other sub)" optconf_rx4410e -P q -rcfile ''
check "files from a prefix" "$(lines 'settings rc' sub)" optconf_rx4410e -P q -rcfile s
check "nothing without -P" "" optconf_rx4410e -p q ''
check "nothing without a tree" "" optconf_mk310 -P q ''
check "nothing from a damaged settings file" "" optconf_rx4420c -P q -media ''
check "nothing from a FIFO" "" optconf_rx4430e -P q ''

# Every per-model name is served, through its link as bash-completion
# loads it.
models=(mk310 mk320 mk330 mk340rx mk360wl rx4410e rx4420c rx4430ewd rx4430e)
for m in "${models[@]}"; do
  for program in mediactl optconf; do
    got=$(bash --norc --noprofile -c 'source "$1" && complete -p "$2"' _ \
      "$completions/${program}_$m" "${program}_$m" 2>&1) ||
      fail "no completion for ${program}_$m: $got"
    [ "$got" = "complete -F _kx_label_tools ${program}_$m" ] ||
      fail "${program}_$m is completed by: $got"
  done
done

echo "bash completion: $cases cases and ${#models[@]} models as expected"
