#!/bin/sh
# The sample LPRng filter samples/lprng/kxlabelfilter with a stand-in pagefit
# that keeps the page size file it is given and answers with the copy
# command: which page size request the filter hands on, within a memory
# limit below the length of the job's longest line, and that the job passes
# unchanged.
#
# Usage: kxlabelfilter_test.sh <path of kxlabelfilter>
set -u
filter=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kxlabelfilter_test.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/ftmp"

cat >"$tmp/pagefit" <<'STANDIN'
#!/bin/sh
cp "${10}" "$KX_TEST_PAGE_SIZE_COPY" && printf 'PSCOMMAND=cp\nCMDARGV=-f %s %s\n' "$8" "$9"
STANDIN
chmod +x "$tmp/pagefit"

# A line of 32 MiB, twice the address space the filter's processes get.
giant() { head -c 33554432 /dev/zero | tr '\0' x; }
request='<< /PageSize [283 425] >> setpagedevice'
limit_kib=16384
failures=0

# check NAME EXPECTED_PAGE_SIZE_FILE: runs the filter on $tmp/job under the
# memory limit.
check() {
  rm -f "$tmp/pagesize" "$tmp/out"
  status=0
  (
    # shellcheck disable=SC3045 # dash, bash and busybox sh all have ulimit -v
    ulimit -v "$limit_kib" &&
      KX_TEST_PAGE_SIZE_COPY=$tmp/pagesize TMPDIR=$tmp/ftmp \
        sh "$filter" --pagefit="$tmp/pagefit" -j1 -nuser -Jjob -Pq <"$tmp/job" >"$tmp/out" \
        2>"$tmp/err"
  ) || status=$?
  if [ "$status" -ne 0 ]; then
    echo "FAIL $1: status $status: $(head -c 200 "$tmp/err")"
    failures=$((failures + 1))
  elif ! cmp -s "$tmp/pagesize" "$2"; then
    echo "FAIL $1: page size file is $(wc -c <"$tmp/pagesize") bytes:" \
      "$(head -c 80 "$tmp/pagesize")"
    failures=$((failures + 1))
  elif ! cmp -s "$tmp/out" "$tmp/job"; then
    echo "FAIL $1: the job did not pass unchanged"
    failures=$((failures + 1))
  else
    echo "ok $1"
  fi
}

printf '%s\n' "$request" >"$tmp/request"
: >"$tmp/none"

printf '%%!PS\n%s\nshowpage\n' "$request" >"$tmp/job"
check "request on a short line" "$tmp/request"

{ giant; printf '\n%s\n' "$request"; } >"$tmp/job"
check "request after a giant line" "$tmp/request"

{ printf '%%!PS\n'; giant; } >"$tmp/job"
check "giant last line without a request" "$tmp/none"

# A request in a giant line is found in the line's first 64 KiB, which is
# what is handed on.
{ printf '%s ' "$request"; giant; printf '\nshowpage\n'; } >"$tmp/job"
{ printf '%s ' "$request"; giant | head -c $((65536 - ${#request} - 1)); echo; } >"$tmp/expected"
check "request at the start of a giant line" "$tmp/expected"

[ "$failures" -eq 0 ]
