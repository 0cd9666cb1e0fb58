#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cmake/wine-run, one case per run:
#   tests/wine_run_test.sh fake-proc            the services check against
#                                               made-up process lists
#   tests/wine_run_test.sh fake-wine            wine-run with a fake wine
#   tests/wine_run_test.sh running-services     under wine (WINEPREFIX set):
#                                               with the services up and
#                                               processes coming and going,
#                                               every one of many checks
#                                               sees them
# Every command has a time limit; all files go to a temporary directory that
# is removed on every path. Status 0: passed, 1: failed, 77: skipped.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
wine_run=$here/../cmake/wine-run
work=$(mktemp -d "${TMPDIR:-/tmp}/konto-wine-run-XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  printf 'FAILED: %s\n' "$*"
  failures=$((failures + 1))
}

# The check's answer in a shell of its own: "running" or "not running".
#   check PREFIX [PROC]
check() {
  WINEPREFIX=$1 timeout 20 bash -c 'source "$1"; shift
    if services_running "$@"; then echo running; else echo not running; fi' \
    check "$wine_run" "${@:2}"
}

# A made-up /proc, filled by the calls after new_proc: a process with its
# command line and environment, each a list of strings with | between them,
# or one that has ended while the list was read (its files cannot be opened).
proc=$work/proc
new_proc() {
  rm -rf "$proc"
  mkdir -p "$proc"
}
process() {
  local dir=$proc/$1 words
  mkdir -p "$dir"
  IFS='|' read -ra words <<<"$2"
  printf '%s\0' "${words[@]}" >"$dir/cmdline"
  IFS='|' read -ra words <<<"$3"
  printf '%s\0' "${words[@]}" >"$dir/environ"
}
ended() {
  mkdir -p "$proc/$1"
  ln -s "$work/nothing" "$proc/$1/cmdline"
  ln -s "$work/nothing" "$proc/$1/environ"
}
# Compares the check's answer over the made-up /proc with WANT.
expect() {
  local got
  got=$(check "$prefix" "$proc")
  [[ $got == "$1" ]] || fail "[$2] said $got"
}

case_fake_proc() {
  prefix=/home/clerk/build/wine
  local services='C:\windows\system32\services.exe'

  new_proc
  process 7 "$services" "HOME=/root|WINEPREFIX=$prefix"
  expect running "services of this prefix"

  new_proc
  ended 3
  process 7 "$services" "WINEPREFIX=$prefix"
  ended 9
  expect running "processes that ended before and after the services"

  new_proc
  process 7 "$services" "WINEPREFIX=${prefix}2"
  process 8 "$services" "HOME=/root"
  expect "not running" "services of another prefix and of none"

  new_proc
  process 8 "grep|-lF|services.exe|/proc/1/cmdline" "WINEPREFIX=$prefix"
  process 9 'grep|-x|C:\windows\system32\services.exe' "WINEPREFIX=$prefix"
  expect "not running" "searches for the services, in this prefix"

  new_proc
  expect "not running" "no processes at all"
}

case_fake_wine() {
  # wine-run itself, with fakes of wine and wineserver on the PATH: wine
  # reports how it was run, and as wineboot writes to both outputs.
  local bin=$work/bin prefix=$work/prefix
  mkdir -p "$bin"
  printf '%s\n' '#!/bin/bash' \
    'if [[ $1 == wineboot ]]; then echo "wineboot says $*"; echo "wineboot complains" >&2; exit 0; fi' \
    'echo "arguments: $*"' 'echo "WINEDEBUG=$WINEDEBUG"' \
    'echo "personality: $(</proc/self/personality)"' >"$bin/wine"
  printf '%s\n' '#!/bin/sh' 'exit 0' >"$bin/wineserver"
  chmod +x "$bin/wine" "$bin/wineserver"
  local run
  for run in first second; do
    env PATH="$bin:$PATH" WINEPREFIX="$prefix" timeout 20 "$wine_run" program.exe "an argument" \
      </dev/null >"$work/out.$run" 2>"$work/err.$run" || fail "[$run run] status $?"
    [[ ! -s $work/err.$run ]] || fail "[$run run] wrote to standard error: $(<"$work/err.$run")"
  done
  env PATH="$bin:$PATH" WINEPREFIX="$prefix" WINEDEBUG=+relay timeout 20 "$wine_run" program.exe \
    </dev/null >"$work/out.own" 2>&1 || fail "[own channels] status $?"

  grep -qxF "arguments: program.exe an argument" "$work/out.first" ||
    fail "the program's arguments: $(<"$work/out.first")"
  grep -qxF "WINEDEBUG=-all,err+all" "$work/out.first" || fail "not wine's errors alone"
  grep -qxF "WINEDEBUG=+relay" "$work/out.own" || fail "the caller's WINEDEBUG was not kept"
  local personality
  personality=$(sed -n 's/^personality: //p' "$work/out.first")
  # ADDR_NO_RANDOMIZE of <sys/personality.h>
  ((0x${personality:-0} & 0x0040000)) || fail "the address space is laid out at random"
  [[ -e $prefix/.konto-ready ]] || fail "the prefix is not marked complete"
  local log=$prefix/wineboot.log
  [[ $(grep -c 'wineboot says wineboot --init' "$log") == 1 ]] || fail "the prefix was not made once"
  grep -q 'wineboot complains' "$log" || fail "wineboot's standard error is not in the log"
}

case_running_services() {
  if [[ -z ${WINEPREFIX:-} ]] || ! command -v wine >/dev/null 2>&1; then
    echo "skipped: needs wine and WINEPREFIX (the Windows build's tests run this)"
    exit 77
  fi
  # Starts the prefix's server and its services, which then stay up while
  # other programs come and go beside the checks.
  timeout 120 "$wine_run" cmd /c exit </dev/null >/dev/null || {
    fail "wine-run did not run cmd"
    return
  }
  # Short-lived processes beside the checks, as a busy machine has them:
  # some end while a check reads the process list.
  local churn=()
  for k in 1 2; do
    (while :; do /bin/true; done) &
    churn+=($!)
  done
  trap 'kill "${churn[@]}" 2>/dev/null; rm -rf "$work"' EXIT
  local calls=200 missed=0 k
  for ((k = 0; k < calls; ++k)); do
    [[ $(check "$WINEPREFIX") == running ]] || missed=$((missed + 1))
  done
  kill "${churn[@]}" 2>/dev/null
  ((missed == 0)) || fail "the services were up, but $missed of $calls checks said not running"
}

if (($# != 1)) || ! declare -F "case_${1//-/_}" >/dev/null; then
  echo "usage: $0 CASE" >&2
  exit 2
fi
"case_${1//-/_}"
((failures == 0))
