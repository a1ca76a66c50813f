#!/usr/bin/env bash
# What optconf(8) and mediactl(8) say, as a reader sees it and as an
# administrator runs it: sentences of the rendered pages compared as written
# (mandoc's lint passes a misquoted macro that the rendered text shows, and
# no lint sees a line of the programs that a page leaves out), and
# optconf(8)'s example of -rcfile run as written on the sample tree, with
# only the driver root and root's home moved into this test's scratch
# folder.
# Exits 77 (skipped) where mandoc is missing.
set -euo pipefail

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

page= mediactl_page= scratch= root= samples= optconf= companion= cmake_bin=
while [ $# -gt 0 ]; do
  case "$1" in
    --page) page=$2 ;;
    --mediactl-page) mediactl_page=$2 ;;
    --scratch) scratch=$2 ;;
    --root) root=$2 ;;
    --samples) samples=$2 ;;
    --optconf) optconf=$2 ;;
    --cmake) cmake_bin=$2 ;;
    *) fail "unknown option $1" ;;
  esac
  shift 2
done
root=${root%/}/

command -v mandoc >/dev/null || {
  echo "SKIP: mandoc is not installed"
  exit 77
}

# A page as a reader sees it, as one line with its runs of blanks made
# one (mandoc breaks even a wide page's longest paragraphs).
render() {
  mandoc -T ascii -O width=1000 "$1" | col -b | tr '\n' ' ' | tr -s ' '
}
rendered=$(render "$page")
phrases=(
  "so every spelling of its path, with extra slashes, \`.' or \`..' components, waits as well."
  "/tmp itself, or any folder others can write, is refused as the copy's folder and is to be left as it is:"
  "root's group that can write); above the driver root, and above the folder of the -rcfile file, a folder root owns with the sticky bit,"
  "optconf_rx4410e: -cutend off: the choices are OFF and ON"
)
for phrase in "${phrases[@]}"; do
  grep -qF -- "$phrase" <<<"$rendered" || fail "optconf(8) does not render: $phrase"
done

# Every line mediactl writes on standard output when it ends with 255 is
# named under EXIT STATUS, the line of a model without a tree too.
mediactl_rendered=$(render "$mediactl_page")
mediactl_phrases=(
  "A model whose folder is missing (\"Error: no driver tree for model model at folder\"), a record that could not be written and a model that could not be locked are named on standard output, the last two with the reason;"
)
for phrase in "${mediactl_phrases[@]}"; do
  grep -qF -- "$phrase" <<<"$mediactl_rendered" || fail "mediactl(8) does not render: $phrase"
done

# The example: the lines after the sentence that introduces it, up to the
# end of the display.
example=$(sed -n '/^Change a copy of the settings file/,/^\.Ed/p' "$page" | sed -n 's/^# //p')
[ "$(wc -l <<<"$example")" -eq 3 ] || fail "the -rcfile example is not three commands: $example"

rm -rf "$scratch" "$root"
mkdir -p "$scratch/bin" "$scratch/home" "$root"
chmod 0755 "$scratch" "$scratch/bin" "$scratch/home" "$root"
"$cmake_bin" -DKX_SAMPLE_SOURCE="$samples" -DKX_SAMPLE_DEST="$root" -DKX_SAMPLE_QUIET=ON \
  -P "$(dirname "$0")/../../cmake/LaySampleTree.cmake"
ln -s "$optconf" "$scratch/bin/optconf_mk340rx"
own=${root}mk340rx/inf/kxmk340rxrc
before=$(cat "$own")
copy=$scratch/home/kx/kxmk340rxrc
while IFS= read -r line; do
  line=${line//\/opt\/kestrix\/Stikmark\//$root}
  line=${line//\/root\//$scratch/home/}
  printf '$ %s\n' "$line"
  (cd "$scratch" && PATH="$scratch/bin:$PATH" bash -euc "$line") || fail "the example failed at: $line"
done <<<"$example"
grep -qx 'Halftone=BINARY' "$copy" || fail "the copy does not hold Halftone=BINARY: $(cat "$copy")"
[ "$(cat "$own")" = "$before" ] || fail "the model's own settings file changed"
[ "$(stat -c %a "$scratch/home/kx")" = 700 ] || fail "the example's folder is not 0700"
echo "optconf(8) renders its sentences as written, and its -rcfile example works"
