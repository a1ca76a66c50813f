#!/usr/bin/env bash
# Runs every fuzz target of a build folder for a bounded time each, from its
# seeds in fuzz/corpus/<target>/, and fails when one finds a crash, a leak,
# a hang or a broken property. New inputs the fuzzer finds go to a scratch
# corpus, never into the repository; what a failing target found is kept
# as <build>/fuzz/artifacts/<target>-crash-... (and printed in base64).
#
#   fuzz/run_fuzzers.sh [build folder (build-fuzz)] [seconds each (30)] [target...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build-fuzz}"
seconds="${2:-30}"
shift $(($# < 2 ? $# : 2))
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for seeds in "$here"/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=0
for target in "${targets[@]}"; do
  fuzzer="$build/fuzz/${target}_fuzzer"
  if [ ! -x "$fuzzer" ]; then
    echo "== $target: no fuzzer at $fuzzer (build it with: cmake --workflow --preset fuzz)" >&2
    failed=$((failed + 1))
    continue
  fi
  echo "== $target: ${seconds} s"
  mkdir -p "$scratch/$target"
  # -timeout: one input taking longer counts as a hang; -rss_limit_mb: as
  # memory taken without bound. Leaks are checked (ASan's default).
  if "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "$scratch/$target" "$here/corpus/$target" >"$scratch/$target.log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|^#[0-9]+.*DONE' \
      "$scratch/$target.log" || true
    passed=$((passed + 1))
  else
    tail -n 60 "$scratch/$target.log"
    echo "== $target FAILED; the input is in $artifacts/" >&2
    failed=$((failed + 1))
  fi
done
echo "fuzzers: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
