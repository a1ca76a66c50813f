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
# of 9, are as long as 32, 40 and 99 bytes (the longest mediactl takes), or
# read like a standard media size.
cp -R "$samples"/. "$root"
find "$root" -name .keep -delete
long99=Ninety-nine_bytes_$(printf 'n%.0s' {1..76})_last
labels=('Shelf' 'Shelf 2' "it's" 'a:b=c' '$HOME*' 'Eight__8' 'Exactly_9' 'Ten_chars_'
  'A label name of thirty-two bytes' 'x!-1' 'A label name of forty bytes for a shelf_' "$long99" '30x30')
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
# A tree of 100,000 labels, L000000 to L099999, with a change of the label
# files that a run which died left decided: its record names a temporary
# of the function file that would add one label more.
big=$root/rx4430ewd/inf
mkdir -p "$big/customtape"
sed 's/^\[rx4410e\]$/[rx4430ewd]/' "$samples/rx4410e/inf/kxrx4410erc" >"$big/kxrx4430ewdrc"
{
  cat "$samples/rx4410e/inf/kxrx4410efunc"
  LC_ALL=C awk 'BEGIN { for (i = 0; i < 100000; i++) printf "KxL07%010X/L%06d\n", i, i }'
} >"$big/kxrx4430ewdfunc"
for f in paperinf ImagingArea PaperDimension; do
  src=$samples/rx4410e/inf/$f
  [ "$f" != paperinf ] || src=$samples/rx4410e/inf/paperinfrx4410ept1
  dst=$big/$f
  [ "$f" != paperinf ] || dst=$big/paperinfrx4430ewdpt1
  cp "$src" "$dst"
done
temporary=kxrx4430ewdfunc.kxnew-0123456789abcdef
{
  cat "$big/kxrx4430ewdfunc"
  echo 'KxL07FFFFFFFFFF/Pending'
} >"$big/$temporary"
printf 'kx-label-change 1\nkxrx4430ewdfunc %s\nend\n' "$temporary" >"$big/kxlabels.commit"
chmod 0600 "$big/kxlabels.commit"

# The per-model names, as the package lays them, for the twins.
bin=$scratch/bin
mkdir -p "$bin"
for m in mk310 mk340rx rx4410e rx4420c rx4430e rx4430ewd; do
  ln -s "$mediactl" "$bin/mediactl_$m"
  ln -s "$optconf" "$bin/optconf_$m"
done

# Files for -rcfile, in the folder the completion runs in.
work=$scratch/work
mkdir -p "$work/sub"
touch "$work/settings rc" "$work/other"

# complete_words <word>...: the words of the command line, the last one
# being completed; prints what the function offers, one per line, sorted.
# The function's own output, on either stream, fails the test. The
# processor time of the call, its programs included, is left in
# $scratch/own-output.time ("<user> <system>" in seconds).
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
    TIMEFORMAT="%3U %3S"
    { time _kx_label_tools >"$own" 2>&1; } 2>"$own.time"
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
  'Ten_chars_' 'A\ label\ name\ of\ thirty-two\ bytes' 'x\!-1'
  'A\ label\ name\ of\ forty\ bytes\ for\ a\ shelf_' "$long99" '30x30')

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
check "labels of 32 and 40 bytes" \
  "$(lines 'A\ label\ name\ of\ thirty-two\ bytes' 'A\ label\ name\ of\ forty\ bytes\ for\ a\ shelf_')" \
  mediactl_rx4410e -P q -d 'A\ '
check "a label of 99 bytes" "$(lines "$long99")" mediactl_rx4410e -P q -d Ninety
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
check "media sizes and labels" "$(lines "${media[@]}" "${quoted_labels[@]:0:12}")" \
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

# A label with "!" is offered so that the line reads back as the label in
# every quoting form, with history expansion on as in an interactive shell:
# the previous command never takes the place of "!-1".
for form in none "'" '"'; do
  q=$form
  [ "$form" != none ] || q=''
  for line in "mediactl_rx4410e -P q -d" "optconf_rx4410e -P q -media"; do
    # shellcheck disable=SC2086 # the words of the line
    got=$(complete_words $line "${q}x") || fail "completing x in form $form failed"
    [ "$(printf '%s\n' "$got" | wc -l)" -eq 1 ] || fail "form $form: offered $got"
    word=$q$got$q
    typed="printf %s $word"
    expanded=$(bash --norc --noprofile -c 'set -o history -H
      history -s "echo previous"
      history -p "$1"' _ "$typed") || fail "form $form: history expansion of [$typed] failed"
    [ "$expanded" = "$typed" ] || fail "form $form: [$typed] expands to [$expanded]"
    [ "$(eval "$typed")" = 'x!-1' ] || fail "form $form: [$typed] reads back as [$(eval "$typed")]"
    cases=$((cases + 1))
  done
done
# The check above can fail: the label in double quotes as typed by hand
# does expand.
[ "$(bash --norc --noprofile -c 'set -o history -H; history -s "echo previous"
  history -p "$1"' _ 'printf %s "x!-1"')" != 'printf %s "x!-1"' ] ||
  fail "history expansion is off in the shell of this test"

# At 100,000 labels a Tab costs less than half a second, whether it offers
# a few labels or all of them, and it leaves the tree as it is: the change
# that a run which died left is still pending, even when root presses Tab.
# What is measured is the processor time of the Tab, its programs
# included (the best of three): the time it takes on an idle machine, which
# other tests running beside this one do not stretch. KX_COMPLETION_MAX_MS
# sets another bound, for programs built slower by design (sanitizers).
# The model's folder whole, inf/ and the place of the model's lock file.
tree_state() {
  (cd "$big/.." && ls -lR --time-style=+%s.%N && find . -type f -exec sha256sum {} +)
}
before=$(tree_state)
for prefix in L09999 ''; do
  best=
  for _ in 1 2 3; do
    complete_words mediactl_rx4430ewd -P q -d "$prefix" >"$scratch/offered"
    took=$(awk '{ printf "%d", ($1 + $2) * 1000 }' "$scratch/own-output.time")
    got=$(wc -l <"$scratch/offered")
    [ -z "$best" ] || [ "$took" -lt "$best" ] && best=$took
  done
  want=10
  [ -n "$prefix" ] || want=100000
  [ "$got" -eq "$want" ] || fail "100,000 labels, prefix [$prefix]: $got offered instead of $want"
  [ "$best" -lt "${KX_COMPLETION_MAX_MS:-500}" ] ||
    fail "100,000 labels, prefix [$prefix]: a Tab took $best ms of processor time"
  echo "100,000 labels, prefix [$prefix]: $got offered in $best ms of processor time"
  cases=$((cases + 1))
done
check "a label of the big tree" "$(lines L099999)" optconf_rx4430ewd -P q -media L099999
[ "$(tree_state)" = "$before" ] ||
  fail "a Tab changed the tree of 100,000 labels"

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
