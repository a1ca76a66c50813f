#!/usr/bin/env bash
# Builds the Debian package of the build tree into a scratch folder and
# checks what it holds: the three programs, stripped, below /usr/bin with
# their eighteen per-model links, the manual pages compressed with gzip -9n
# with theirs, the completion file for bash with a link for each per-model
# name, the copyright and the changelog, the LPRng examples, the lintian
# overrides, nothing else (no sample tree, no test binaries), its declared
# dependencies and control fields. Then lintian, where it is installed, must
# report no error and no warning, and, for a hardened build (--hardened ON),
# no information tag either: what is left of those is overridden, each
# override with its reason.
# Exits 77 (skipped) where dpkg-deb is missing.
set -euo pipefail

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

build= scratch= cpack_bin= source= hardened=OFF
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2 ;;
    --scratch) scratch=$2 ;;
    --cpack) cpack_bin=$2 ;;
    --source) source=$2 ;;
    --hardened) hardened=$2 ;;
    *) fail "unknown option $1" ;;
  esac
  shift 2
done

command -v dpkg-deb >/dev/null || {
  echo "SKIP: dpkg-deb is not installed"
  exit 77
}

models=(mk310 mk320 mk330 mk340rx mk360wl rx4410e rx4420c rx4430ewd rx4430e)

rm -rf "$scratch"
mkdir -p "$scratch"
(cd "$build" && "$cpack_bin" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) ||
  fail "cpack failed: $(cat "$scratch/cpack.log")"
debs=("$scratch"/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

# Files and links, without the folders.
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort)
want=$(
  {
    for program in mediactl optconf pagefit; do echo "usr/bin/$program"; done
    echo usr/share/man/man8/mediactl.8.gz
    echo usr/share/man/man8/optconf.8.gz
    echo usr/share/man/man1/pagefit.1.gz
    echo usr/share/doc/kx-label-tools/copyright
    echo usr/share/doc/kx-label-tools/changelog.gz
    for f in README.md kxlabelfilter printcap; do echo "usr/share/doc/kx-label-tools/examples/lprng/$f"; done
    echo usr/share/bash-completion/completions/kx-label-tools
    echo usr/share/lintian/overrides/kx-label-tools
    for m in "${models[@]}"; do
      for program in mediactl optconf; do
        echo "usr/bin/${program}_$m"
        echo "usr/share/man/man8/${program}_$m.8.gz"
        echo "usr/share/bash-completion/completions/${program}_$m"
      done
    done
  } | LC_ALL=C sort
)
[ "$got" = "$want" ] || fail "the package holds other files than expected:
$(diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") || true)"

listing=$(dpkg-deb -c "$deb")
for m in "${models[@]}"; do
  for program in mediactl optconf; do
    grep -qE "^l.* \./usr/bin/${program}_$m -> $program\$" <<<"$listing" ||
      fail "usr/bin/${program}_$m is not a relative link to $program"
    grep -qE "^l.* \./usr/share/man/man8/${program}_$m\.8\.gz -> $program\.8\.gz\$" <<<"$listing" ||
      fail "usr/share/man/man8/${program}_$m.8.gz is not a relative link to $program.8.gz"
    grep -qE "^l.* \./usr/share/bash-completion/completions/${program}_$m -> kx-label-tools\$" <<<"$listing" ||
      fail "usr/share/bash-completion/completions/${program}_$m is not a relative link to kx-label-tools"
  done
done

dpkg-deb -x "$deb" "$scratch/root"
doc=$scratch/root/usr/share/doc/kx-label-tools

# The compressed files hold their sources, with neither a file name nor a
# time stamp in the gzip header (gzip -n), so that rebuilds are identical.
for pair in man/mediactl.8:usr/share/man/man8/mediactl.8.gz \
  man/optconf.8:usr/share/man/man8/optconf.8.gz \
  man/pagefit.1:usr/share/man/man1/pagefit.1.gz \
  packaging/changelog:usr/share/doc/kx-label-tools/changelog.gz; do
  src=$source/${pair%%:*} gz=$scratch/root/${pair#*:}
  gzip -dc "$gz" | cmp -s - "$src" || fail "${pair#*:} does not hold ${pair%%:*}"
  # Bytes 4 to 8: the flags (0x08: a name follows) and the time stamp.
  header=$(od -An -tx1 -j3 -N5 "$gz" | tr -d ' \n')
  [ "$header" = 0000000000 ] || fail "${pair#*:} carries a name or a time stamp: $header"
done

# The copyright is the one the programs print in their help text, in the
# machine-readable format.
cmp -s "$doc/copyright" "$source/packaging/copyright" || fail "copyright differs from its source"
head -n 1 "$doc/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
grep -qx 'Copyright: 2026 Kestrix Corporation' "$doc/copyright" ||
  fail "copyright does not name the holder the help text names"

# Stripped: no symbol table left in the programs, nor the compilers'
# version notes.
command -v readelf >/dev/null || fail "readelf (binutils) is needed to check stripping"
for program in mediactl optconf pagefit; do
  sections=$(readelf -S -W "$scratch/root/usr/bin/$program")
  grep -q '\.symtab' <<<"$sections" && fail "usr/bin/$program is not stripped"
  grep -q ' \.comment ' <<<"$sections" && fail "usr/bin/$program keeps its .comment section"
done

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libgcc-s1; do
  case ", $depends," in
    *", $library,"* | *", $library ("*) ;;
    *) fail "Depends lacks $library: $depends" ;;
  esac
done
[ "$(dpkg-deb -f "$deb" Recommends)" = psutils ] || fail "Recommends is not psutils"
[ "$(dpkg-deb -f "$deb" Package)" = kx-label-tools ] || fail "unexpected package name"
[ "$(dpkg-deb -f "$deb" Section)" = admin ] || fail "Section is not admin"
[ "$(dpkg-deb -f "$deb" Priority)" = optional ] || fail "Priority is not optional"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
case "$maintainer" in
  *root@* | *@localhost* | *localdomain*) fail "Maintainer is not a real one: $maintainer" ;;
esac
# The changelog's latest entry is this version.
version=$(dpkg-deb -f "$deb" Version)
top=$(gzip -dc "$doc/changelog.gz" | head -n 1)
[ "$top" = "kx-label-tools ($version) unstable; urgency=medium" ] ||
  fail "the changelog's latest entry is not version $version: $top"

# lintian: no error and no warning, and in a hardened build no information
# tag either. Overrides live in packaging/lintian-overrides, each with a
# comment saying why it is right.
if command -v lintian >/dev/null; then
  levels=error,warning
  [ "$hardened" = ON ] && levels=error,warning,info
  lintian -I --fail-on "$levels" --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 ||
    fail "lintian reports tags at the levels $levels:
$(cat "$scratch/lintian.log")"
  if [ "$hardened" = ON ]; then
    lintian_result="lintian -I clean"
  else
    lintian_result="lintian clean at error and warning level, $(grep -c '^I: ' "$scratch/lintian.log" || true) information tags (not a hardened build)"
  fi
else
  lintian_result="lintian not installed, not run"
fi

echo "package $(basename "$deb"): $(wc -l <<<"$got") files, Depends: $depends, $lintian_result"
