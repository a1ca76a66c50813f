#!/usr/bin/env bash
# Builds the Debian package of the build tree into a scratch folder and
# checks what it holds: the three programs, stripped, below /usr/bin with
# their eighteen per-model links, the manual pages with theirs, the LPRng
# examples, nothing else (no sample tree, no test binaries), and its
# declared dependencies.
# Exits 77 (skipped) where dpkg-deb is missing.
set -euo pipefail

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

build= scratch= cpack_bin=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2 ;;
    --scratch) scratch=$2 ;;
    --cpack) cpack_bin=$2 ;;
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
    echo usr/share/man/man8/mediactl.8
    echo usr/share/man/man8/optconf.8
    echo usr/share/man/man1/pagefit.1
    for f in README.md kxlabelfilter printcap; do echo "usr/share/doc/kx-label-tools/examples/lprng/$f"; done
    for m in "${models[@]}"; do
      for program in mediactl optconf; do
        echo "usr/bin/${program}_$m"
        echo "usr/share/man/man8/${program}_$m.8"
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
    grep -qE "^l.* \./usr/share/man/man8/${program}_$m\.8 -> $program\.8\$" <<<"$listing" ||
      fail "usr/share/man/man8/${program}_$m.8 is not a relative link to $program.8"
  done
done

# Stripped: no symbol table left in the programs.
dpkg-deb -x "$deb" "$scratch/root"
command -v readelf >/dev/null || fail "readelf (binutils) is needed to check stripping"
for program in mediactl optconf pagefit; do
  if readelf -S "$scratch/root/usr/bin/$program" | grep -q '\.symtab'; then
    fail "usr/bin/$program is not stripped"
  fi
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

echo "package $(basename "$deb"): $(wc -l <<<"$got") files, Depends: $depends"
