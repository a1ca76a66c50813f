#!/usr/bin/env bash
# Prints through a real LPRng queue whose input filter is the sample
# samples/lprng/kxlabelfilter with the built pagefit, and checks what reaches
# the queue's device file: a label job comes out rearranged by pstops with its
# page size and the computed shift, a job without a page size comes out
# unchanged, a job whose page size cannot be printed is removed while the
# queue goes on printing. Before that, the filter's failure statuses are
# checked by running it directly.
#
# Runs as root (lpd); needs LPRng, psutils and Ghostscript, which .ci/run
# installs from .ci/packages; skips with the reason where any of these is
# missing. Its lpd has its own configuration, spool folder and unix socket,
# listens on no TCP port and sees its own lpd.conf through a private mount
# namespace, so a system lpd is not disturbed and no file of the system is
# written; where no private mount namespace can be made, it skips with the
# reason. Everything it starts is stopped and everything it
# writes is removed on every exit.
#
# KX_LPRNG_PAGEFIT=<path> tests another pagefit binary than
# build/pagefit/pagefit.
set -euo pipefail

LPD_CONF=/etc/lprng/lpd.conf # compiled into Debian's LPRng
QUEUE=kxlabel
LABEL_DOTS=120
WAIT_SECONDS=10 # bound for one job to leave the queue

# The second stage runs inside the private mount namespace.
if [ "${1:-}" = --stage2 ]; then
  stage=2
  tmp=$2
  repo=$3
else
  stage=1
  repo=$(cd "$(dirname "$0")/../.." && pwd)
fi

say() { printf 'lprng: %s\n' "$*"; }
skip() {
  say "SKIP: $*"
  exit 0
}
die() {
  say "FAIL: $*" >&2
  exit 1
}

# Checks of one case; failures are counted and the run goes on.
failures=0
passes=0
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    say "not ok: $what" >&2
  fi
}

# ---------------------------------------------------------------------------
# Stage 1: packages, pagefit, fixtures, direct filter checks.

find_pagefit() {
  if [ -n "${KX_LPRNG_PAGEFIT:-}" ]; then
    pagefit_built=$KX_LPRNG_PAGEFIT
  else
    pagefit_built=$repo/build/pagefit/pagefit
    if [ ! -x "$pagefit_built" ]; then
      say "building pagefit"
      (cd "$repo" && cmake --preset default >/dev/null &&
        cmake --build --preset default --target pagefit >/dev/null) ||
        die "cannot build pagefit"
    fi
  fi
  [ -x "$pagefit_built" ] || die "no pagefit at $pagefit_built"
  # A pagefit that does not answer as documented would make every check
  # below fail for a reason that is not the filter's; say so plainly.
  printf 'PageSize [283 425]\n' >"$tmp/probe"
  local got
  got=$("$pagefit_built" 1 2 3 4 5 "$LABEL_DOTS" pstops a b "$tmp/probe" 2>&1) || true
  [ "$got" = "PSCOMMAND=pstops
CMDARGV=-w283.000000 -h425.000000 1:0@1.0(-0.060000in,-5.384668in) a b" ] ||
    die "pagefit at $pagefit_built does not answer as documented: '$got'"
}

write_fixtures() {
  # A label of 283 x 425 points (100 x 150 mm), filled to its edges so that
  # Ghostscript's bounding box shows where the page lands.
  cat >"$tmp/label.ps" <<'EOF'
%!PS-Adobe-3.0
%%BoundingBox: 0 0 283 425
%%Pages: 1
%%EndComments
%%BeginSetup
<< /PageSize [283 425] >> setpagedevice
%%EndSetup
%%Page: 1 1
0 0 283 425 rectfill
showpage
%%EOF
EOF
  # No page size requested: printed as it is.
  cat >"$tmp/plain.ps" <<'EOF'
%!PS-Adobe-3.0
%%Pages: 1
%%EndComments
%%Page: 1 1
72 72 moveto 144 144 lineto stroke
showpage
%%EOF
EOF
  # A page size with one number: pagefit answers with height 0, which the
  # filter refuses.
  cat >"$tmp/unusable.ps" <<'EOF'
%!PS-Adobe-3.0
%%Pages: 1
%%EndComments
%%BeginSetup
<< /PageSize [283] >> setpagedevice
%%EndSetup
%%Page: 1 1
showpage
%%EOF
EOF
  # What the label job must become: 283 x 425 points, shifted left by
  # 0.06 in and down by 425/72 in less 120 dots and 3 mm.
  pstops -q -w283.000000 -h425.000000 '1:0@1.0(-0.060000in,-5.384668in)' \
    "$tmp/label.ps" "$tmp/label.expected" || die "pstops cannot make the expected output"
}

# Stand-ins for pagefit that answer what a broken or hostile one might.
mkfake() {
  cat >"$tmp/fake/$1"
  chmod 755 "$tmp/fake/$1"
}
write_fake_pagefits() {
  mkdir "$tmp/fake"
  mkfake silent <<'EOF'
#!/bin/sh
exit 0
EOF
  mkfake crashes <<'EOF'
#!/bin/sh
kill -SEGV $$
EOF
  # A command the filter must never run; it would leave a mark.
  mkfake other <<EOF
#!/bin/sh
printf 'PSCOMMAND=touch\nCMDARGV=%s\n' '$tmp/fake/ran'
EOF
  # cp of a file that is not the job.
  mkfake foreign <<'EOF'
#!/bin/sh
printf 'PSCOMMAND=cp\nCMDARGV=-f /etc/hostname %s\n' "$9"
EOF
  mkfake threelines <<'EOF'
#!/bin/sh
printf 'PSCOMMAND=cp\nCMDARGV=-f %s %s\nPSCOMMAND=cp\n' "$8" "$9"
EOF
  # pstops with a page layout of another form than pagefit's.
  mkfake badlayout <<'EOF'
#!/bin/sh
printf 'PSCOMMAND=pstops\nCMDARGV=-w10.000000 -h10.000000 2:0,1 %s %s\n' "$8" "$9"
EOF
}

# One line on standard error, the filter's reason.
one_reason_line() {
  [ "$(wc -l <"$1")" -eq 1 ] && grep -q '^kxlabelfilter: ' "$1"
}

# run_filter EXPECTED_STATUS JOB FILTER_ARGS...: runs the filter with its own
# TMPDIR and checks the status, the single reason line on standard error for
# a failure, and that the temporary folder is gone.
run_filter() {
  local want=$1 job=$2 status=0
  shift 2
  rm -rf "$tmp/ftmp" && mkdir "$tmp/ftmp"
  TMPDIR=$tmp/ftmp "$tmp/bin/kxlabelfilter" "$@" -Apr -j7 -nroot -Jjob -P"$QUEUE" \
    <"$job" >"$tmp/fout" 2>"$tmp/ferr" || status=$?
  local what="filter $* < ${job##*/}"
  check "$what: status $status, expected $want" [ "$status" -eq "$want" ]
  check "$what: temporary folder left" [ -z "$(ls -A "$tmp/ftmp")" ]
  if [ "$want" -eq 0 ]; then
    check "$what: wrote to standard error: $(cat "$tmp/ferr")" [ ! -s "$tmp/ferr" ]
  else
    check "$what: reason is not one kxlabelfilter line: $(cat "$tmp/ferr")" \
      one_reason_line "$tmp/ferr"
    check "$what: wrote to the printer on failure" [ ! -s "$tmp/fout" ]
  fi
}

direct_checks() {
  local pf=--pagefit=$tmp/bin/pagefit dots=--label-dots=$LABEL_DOTS
  run_filter 0 "$tmp/label.ps" "$pf" "$dots"
  check "label job not rearranged as expected" same_output "$tmp/fout" "$tmp/label.expected"
  run_filter 0 "$tmp/plain.ps" "$pf" "$dots"
  check "job without page size changed" same_output "$tmp/fout" "$tmp/plain.ps"
  run_filter 34 "$tmp/unusable.ps" "$pf" "$dots"
  run_filter 33 "$tmp/plain.ps" --pagefit="$tmp/fake/missing" "$dots"
  run_filter 33 "$tmp/plain.ps" --pagefit="$tmp/label.ps" "$dots"
  run_filter 33 "$tmp/plain.ps" "$pf" --label-dots=many
  run_filter 33 "$tmp/plain.ps" --pagefit="$tmp/fake/silent" "$dots"
  run_filter 33 "$tmp/plain.ps" --pagefit="$tmp/fake/crashes" "$dots"
  run_filter 33 "$tmp/plain.ps" --pagefit="$tmp/fake/other" "$dots"
  check "filter ran a command pagefit cannot name" [ ! -e "$tmp/fake/ran" ]
  run_filter 33 "$tmp/plain.ps" --pagefit="$tmp/fake/foreign" "$dots"
  run_filter 33 "$tmp/plain.ps" --pagefit="$tmp/fake/threelines" "$dots"
  run_filter 33 "$tmp/label.ps" --pagefit="$tmp/fake/badlayout" "$dots"
  # No room for the job's copy: retry later.
  local status=0
  TMPDIR=$tmp/nonexistent "$tmp/bin/kxlabelfilter" "$pf" <"$tmp/plain.ps" \
    >/dev/null 2>&1 || status=$?
  check "filter without a temporary folder: status $status, expected 32" [ "$status" -eq 32 ]
}

# ---------------------------------------------------------------------------
# Stage 2: the lpd, with this run's lpd.conf mounted over the system's in the
# private mount namespace.

lpd_pid=
lpd_family=()

# Every process below the lpd, gathered while it runs: its queue server
# starts a session of its own, so a process group would miss it.
gather_lpd_family() {
  [ -n "$lpd_pid" ] || return 0
  local more
  mapfile -t more < <(ps -eo pid=,ppid= | awk -v root="$lpd_pid" '
    { parent[$1] = $2 }
    END {
      found[root] = 1
      do {
        grew = 0
        for (p in parent) if (!(p in found) && (parent[p] in found)) { found[p] = 1; grew = 1 }
      } while (grew)
      for (p in found) if (p != root) print p
    }')
  lpd_family+=("${more[@]}")
}

alive() { # alive PID: running, not a zombie waiting to be reaped
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  case $state in Z*) return 1 ;; esac
  return 0
}

stop_lpd() {
  [ -n "$lpd_pid" ] || return 0
  gather_lpd_family
  kill -TERM "$lpd_pid" 2>/dev/null || true
  local p
  for _ in $(seq 50); do
    alive "$lpd_pid" || break
    sleep 0.1
  done
  alive "$lpd_pid" && kill -KILL "$lpd_pid" 2>/dev/null
  wait "$lpd_pid" 2>/dev/null || true
  for p in "${lpd_family[@]}"; do
    alive "$p" && kill -TERM "$p" 2>/dev/null
  done
  for _ in $(seq 50); do
    local left=
    for p in "${lpd_family[@]}"; do alive "$p" && left=1; done
    [ -z "$left" ] && break
    sleep 0.1
  done
  for p in "${lpd_family[@]}"; do
    if alive "$p"; then
      say "lpd process $p still runs after the lpd stopped" >&2
      kill -KILL "$p" 2>/dev/null || true
      failures=$((failures + 1))
    fi
  done
  lpd_pid=
}

write_lpd_config() {
  cat >"$tmp/lpd.conf" <<EOF
# This run's own lpd: own printcap, permissions, socket and lock; no TCP.
printcap_path=$tmp/printcap
lpd_printcap_path=$tmp/printcap
perms_path=$tmp/lpd.perms
unix_socket_path=$tmp/socket
lpd_listen_port=off
lockfile=$tmp/lpd.lock
server_tmp_dir=$tmp/lpdtmp
user=daemon
group=lp
done_jobs=0
EOF
  printf 'DEFAULT ACCEPT\n' >"$tmp/lpd.perms"
  cat >"$tmp/printcap" <<EOF
$QUEUE:
  :sd=$tmp/spool/$QUEUE
  :lp=$tmp/device
  :if=$tmp/bin/kxlabelfilter --pagefit=$tmp/bin/pagefit --label-dots=$LABEL_DOTS
  :af=acct:sh:mx=0
EOF
  # lpd runs the filter and writes the device as daemon.
  : >"$tmp/device"
  mkdir "$tmp/lpdtmp"
  chown daemon:lp "$tmp/device" "$tmp/lpdtmp"
}

queue_status() { timeout 10 lpq -P"$QUEUE" -L 2>&1 || true; }

# Jobs whose end lpd has accounted for: it writes a "jobend" line to the
# queue's accounting file after the device got the job's last byte, for a
# printed job and a refused one alike.
jobs_ended() { grep -c '^jobend' "$tmp/spool/$QUEUE/acct" || true; }

# print_job FILE: hands FILE to lpr and waits until lpd has ended it and the
# queue is empty again.
print_job() {
  local ended
  ended=$(jobs_ended)
  timeout 20 lpr -P"$QUEUE" "$1" || die "lpr of ${1##*/} failed"
  local end=$((SECONDS + WAIT_SECONDS)) out=
  while :; do
    if [ "$(jobs_ended)" -gt "$ended" ]; then
      out=$(timeout 10 lpq -s -P"$QUEUE" 2>&1 || true)
      case $out in *" 0 jobs"*) return 0 ;; esac
    fi
    if [ "$SECONDS" -ge "$end" ]; then
      queue_status >&2
      die "${1##*/} not ended after ${WAIT_SECONDS}s: ${out:-no jobend accounted}"
    fi
    sleep 0.1
  done
}

# same_output GOT EXPECTED: byte for byte, telling where they part.
same_output() {
  cmp "$1" "$2" >&2 || {
    say "${1##*/}: $(wc -c <"$1") bytes, expected $(wc -c <"$2")" >&2
    return 1
  }
}

# Nothing of any job is left in the spool folder, printable or not.
no_job_files() {
  local left
  left=$(find "$tmp/spool/$QUEUE" -name 'hf*' -o -name 'df*' -o -name 'cf*')
  [ -z "$left" ] || { say "left in the spool folder: $left" >&2; return 1; }
}

# device_since OFFSET: what the device got after its first OFFSET bytes.
device_since() { tail -c +$(($1 + 1)) "$tmp/device"; }
device_size() { wc -c <"$tmp/device"; }

# Ghostscript's view of where the rearranged label lands: its marks end at
# x = 283 - 4.32 points and y = (120/300 + 3/25.4) in = 37.304 points.
lands_as_expected() {
  local box
  box=$(gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox "$1" 2>&1 | grep '^%%HiResBoundingBox:') ||
    return 1
  # shellcheck disable=SC2086
  set -- $box
  awk -v x1="$4" -v y1="$5" 'BEGIN {
    d1 = x1 - 278.68; d2 = y1 - 37.304
    exit !(d1 < 0.05 && d1 > -0.05 && d2 < 0.05 && d2 > -0.05)
  }' || { say "bounding box: $box" >&2; return 1; }
}

stage2() {
  trap 'stop_lpd' EXIT
  trap 'exit 1' HUP INT TERM
  mount --bind "$tmp/lpd.conf" "$LPD_CONF" || die "cannot mount over $LPD_CONF"
  checkpc -f >"$tmp/checkpc.out" 2>&1 || { cat "$tmp/checkpc.out" >&2; die "checkpc -f failed"; }
  setsid lpd -F >"$tmp/lpd.out" 2>&1 &
  lpd_pid=$!
  local end=$((SECONDS + WAIT_SECONDS))
  until [ -S "$tmp/socket" ]; do
    alive "$lpd_pid" || { cat "$tmp/lpd.out" >&2; die "lpd ended at its start"; }
    [ "$SECONDS" -lt "$end" ] || die "lpd made no socket in ${WAIT_SECONDS}s"
    sleep 0.1
  done

  local before
  before=$(ls -d /tmp/kxlabelfilter.* 2>/dev/null || true)

  # 1: a label job, rearranged by pstops.
  local at
  at=$(device_size)
  print_job "$tmp/label.ps"
  device_since "$at" >"$tmp/got1"
  check "label job: device got other than the expected pstops output" \
    same_output "$tmp/got1" "$tmp/label.expected"
  check "label job: no 283 x 425 page in the output" \
    grep -qx '%%DocumentMedia: plain 283 425 0 () ()' "$tmp/got1"
  check "label job: shift of -0.06 in and -5.384668 in missing" \
    grep -qx -- '-4.320000 -387.696096 translate' "$tmp/got1"
  check "label job: Ghostscript puts the page elsewhere" lands_as_expected "$tmp/got1"

  # 2: no page size, the job unchanged.
  at=$(device_size)
  print_job "$tmp/plain.ps"
  device_since "$at" >"$tmp/got2"
  check "plain job: device got other than the job" same_output "$tmp/got2" "$tmp/plain.ps"

  # 3: a page size the filter refuses: the job is removed, nothing printed.
  at=$(device_size)
  print_job "$tmp/unusable.ps"
  check "refused job: the device got output" [ "$(device_size)" -eq "$at" ]
  queue_status >"$tmp/status3"
  check "refused job: filter reason not in the queue status" \
    grep -q "kxlabelfilter: job requests an unusable page size: -w283.000000 -h0.000000" "$tmp/status3"
  check "refused job: not removed with JREMOVE" grep -q "removing job .* - JREMOVE" "$tmp/status3"
  check "refused job: still in the spool folder" no_job_files

  # 4: the queue goes on printing.
  at=$(device_size)
  print_job "$tmp/label.ps"
  device_since "$at" >"$tmp/got4"
  check "label job after the refused one: not printed as expected" \
    same_output "$tmp/got4" "$tmp/label.expected"

  check "jobs left in the spool folder" no_job_files

  stop_lpd
  trap - EXIT
  local after
  after=$(ls -d /tmp/kxlabelfilter.* 2>/dev/null || true)
  check "filter left temporary folders in /tmp" [ "$before" = "$after" ]
  echo "$passes $failures" >"$tmp/stage2.result"
}

# ---------------------------------------------------------------------------

if [ "$stage" = 2 ]; then
  stage2
  exit 0
fi

[ "$(id -u)" -eq 0 ] || skip "needs root to run lpd"
for tool in lpd:lprng lpr:lprng lpq:lprng checkpc:lprng pstops:psutils gs:ghostscript; do
  command -v "${tool%%:*}" >/dev/null ||
    skip "${tool%%:*} not found: install ${tool#*:} (listed in .ci/packages)"
done
[ -f "$LPD_CONF" ] || skip "this LPRng has no $LPD_CONF"
# Its lpd.conf is mounted over the system's only inside a private mount
# namespace; the system's file is never written.
unshare -m --propagation private true 2>/dev/null ||
  skip "cannot make a private mount namespace (unshare -m failed);" \
    "this run's lpd.conf would have to be written over $LPD_CONF"

tmp=$(mktemp -d /tmp/kx-lprng-test.XXXXXX)
chmod 755 "$tmp" # lpd and the filter run as daemon
cleanup() { rm -rf "$tmp"; }
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

find_pagefit

mkdir "$tmp/bin"
# Copies that daemon can reach wherever the checkout is.
install -m 755 "$repo/samples/lprng/kxlabelfilter" "$tmp/bin/kxlabelfilter"
install -m 755 "$pagefit_built" "$tmp/bin/pagefit"
write_fixtures
write_fake_pagefits

direct_checks

write_lpd_config
unshare -m --propagation private bash "$0" --stage2 "$tmp" "$repo" ||
  failures=$((failures + 1))
if [ -f "$tmp/stage2.result" ]; then
  read -r p f <"$tmp/stage2.result"
  passes=$((passes + p))
  failures=$((failures + f))
fi

echo "lprng: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
