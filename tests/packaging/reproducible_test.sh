#!/usr/bin/env bash
# Builds the Debian package twice from the same source, in two build folders
# of different names, one after the other, with different umasks, time
# zones and locales, and without SOURCE_DATE_EPOCH in the environment, and
# fails unless the two packages are the same bytes. cpack itself runs with
# umask 022 both times, as Debian's tools run it: the members of the .deb
# archive take their modes from the umask, which nothing in cpack sets. Only the package's
# programs are built (no tests). It also checks that the programs hold
# neither the source folder nor the build folder, so that a build from
# another clone gives the same bytes too, and that the package's time stamps
# are the date of the last commit where the source has its history.
# Exits 77 (skipped) where dpkg-deb is missing.
set -euo pipefail

fail() {
  printf 'FAIL: %s\n' "$*" >&2
  exit 1
}

source= scratch= cmake_bin= cpack_bin= generator= compiler=
while [ $# -gt 0 ]; do
  case "$1" in
    --source) source=$2 ;;
    --scratch) scratch=$2 ;;
    --cmake) cmake_bin=$2 ;;
    --cpack) cpack_bin=$2 ;;
    --generator) generator=$2 ;;
    --compiler) compiler=$2 ;;
    *) fail "unknown option $1" ;;
  esac
  shift 2
done

command -v dpkg-deb >/dev/null || {
  echo "SKIP: dpkg-deb is not installed"
  exit 77
}

rm -rf "$scratch"
mkdir -p "$scratch"

# package <build folder> <umask> <TZ> <LC_ALL>: configures and builds with
# that umask, packages with umask 022; the package ends up in
# <build folder>/package/.
package() {
  local build=$1 mask=$2 zone=$3 locale=$4
  (
    umask "$mask"
    unset SOURCE_DATE_EPOCH
    export TZ=$zone LC_ALL=$locale
    "$cmake_bin" -S "$source" -B "$build" -G "$generator" -DCMAKE_CXX_COMPILER="$compiler" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_BUILD_TESTS=OFF >"$build.log" 2>&1 &&
      "$cmake_bin" --build "$build" -j2 >>"$build.log" 2>&1 &&
      (cd "$build" && umask 022 && "$cpack_bin" -G DEB -B "$build/package" >>"$build.log" 2>&1)
  ) || fail "building the package in $build failed: $(tail -n 30 "$build.log")"
  local debs=("$build"/package/*.deb)
  [ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single package in $build/package"
}

first=$scratch/first
second=$scratch/the-second-build-folder
package "$first" 022 UTC C
package "$second" 002 NZST-12NZDT C.UTF-8
deb_first=$(echo "$first"/package/*.deb)
deb_second=$(echo "$second"/package/*.deb)

if ! cmp -s "$deb_first" "$deb_second"; then
  # Say where they differ: the archive listings, then the files.
  mkdir -p "$scratch/x1" "$scratch/x2"
  dpkg-deb -R "$deb_first" "$scratch/x1"
  dpkg-deb -R "$deb_second" "$scratch/x2"
  fail "two builds gave different packages:
$(sha256sum "$deb_first" "$deb_second")
$(diff <(dpkg-deb -c "$deb_first") <(dpkg-deb -c "$deb_second") || true)
$(diff -r "$scratch/x1" "$scratch/x2" || true)"
fi

# Neither folder is left in the programs, debugging information included.
for program in mediactl/mediactl optconf/optconf pagefit/pagefit; do
  for folder in "$source" "$first"; do
    if grep -qaF "$folder" "$first/$program"; then
      fail "$first/$program holds the folder $folder"
    fi
  done
done

# The time stamps are those of the last commit, where there is one.
if epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null) && [ -n "$epoch" ]; then
  stamps=$(dpkg-deb --fsys-tarfile "$deb_first" | tar -tv --full-time --utc |
    awk '{ print $4 " " $5 }' | LC_ALL=C sort -u)
  want=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
  [ "$stamps" = "$want" ] || fail "the package's files are dated $stamps, not $want, the last commit's date"
  dated="dated as the last commit"
else
  dated="no history to date them by"
fi

echo "reproducible: $(basename "$deb_first") built twice, $(sha256sum <"$deb_first" | cut -c1-16)... both times; $dated"
