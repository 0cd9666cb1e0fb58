#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The set-up scripts script/run and script/test, one case per run:
#   tests/setup_scripts_test.sh CASE     (from the top of the repository)
#
# Nothing here installs anything: dpkg-query, apt-get, sudo and id are fakes
# on the PATH that report what they were asked, and tools are hidden by a
# PATH of links to everything else. Every command has a time limit; all
# files go to a temporary directory that is removed on every path.
# Status 0: passed, 1: failed, 77: skipped (the reason is printed).
set -uo pipefail

repo=$PWD
work=$(mktemp -d "${TMPDIR:-/tmp}/konto-setup-XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  printf 'FAILED: %s\n' "$*"
  failures=$((failures + 1))
}

# Shows at most a screenful of a file, for a failure's context.
show() {
  printf -- '--- %s:\n' "$1"
  head -c 3000 "$1"
  printf -- '\n---\n'
}

# Fakes of the package tools. dpkg-query knows the packages in
# FAKE_INSTALLED ("all": every one); id -u prints FAKE_UID; apt-get logs its
# call, DEBIAN_FRONTEND and what it could read from standard input to
# FAKE_LOG, and ends with FAKE_APT_STATUS; sudo logs itself and runs the rest.
fakes=$work/fakes
mkdir -p "$fakes"
cat >"$fakes/dpkg-query" <<'EOF'
#!/bin/bash
package=${!#}
if [[ $FAKE_INSTALLED == all || " $FAKE_INSTALLED " == *" $package "* ]]; then
  printf 'install ok installed'
else
  echo "dpkg-query: no packages found matching $package" >&2
  exit 1
fi
EOF
cat >"$fakes/id" <<'EOF'
#!/bin/bash
echo "$FAKE_UID"
EOF
cat >"$fakes/apt-get" <<'EOF'
#!/bin/bash
read -r -t 1 input
echo "DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-} apt-get $* <${input:-}>" >>"$FAKE_LOG"
exit "${FAKE_APT_STATUS:-0}"
EOF
cat >"$fakes/sudo" <<'EOF'
#!/bin/bash
echo "sudo" >>"$FAKE_LOG"
exec "$@"
EOF
chmod +x "$fakes"/*
export FAKE_LOG=$work/fake.log FAKE_INSTALLED=all FAKE_UID=0 FAKE_APT_STATUS=0

# A directory of links to every command on the PATH except the given ones:
#   path_without NAME...   prints the directory
path_without() {
  local dir
  dir=$(mktemp -d "$work/path-XXXXXX")
  local entry
  local IFS=:
  for entry in $PATH; do
    [[ -d $entry ]] && ln -s "$entry"/* "$dir"/ 2>/dev/null
  done
  unset IFS
  local name
  for name; do
    rm -f "$dir/$name"
  done
  printf '%s\n' "$dir"
}

# The test tools, which the program's own build must not need.
test_tools=(clang clang++ clang-14 clang++-14 valgrind tmux)

case_run_piped() {
  # The program alone, without GoogleTest or any test tool, fed through a
  # pipe: standard output must be exactly what the built program prints.
  local path build=$work/build
  path=$fakes:$(path_without "${test_tools[@]}")
  printf '3\n' | PATH=$path BUILD_DIR=$build JOBS=2 \
    CMAKE_FLAGS=-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    timeout 280 script/run >"$work/out" 2>"$work/err"
  local status=$?
  ((status == 0)) || fail "script/run ended with status $status"
  [[ -x $build/kontoverwaltung ]] || {
    fail "no program in $build"
    show "$work/err"
    return
  }
  printf '3\n' | LC_ALL=C timeout 10 "$build/kontoverwaltung" >"$work/direct"
  cmp -s "$work/out" "$work/direct" || fail "standard output is not just the program's output"
  grep -q 'Hauptmenue' "$work/out" || fail "no main menu"
  grep -q 'Danke fuer ihren Besuch' "$work/out" || fail "no farewell"
  [[ $(wc -l <"$work/err") == 1 ]] && grep -qxF "script/run: built $build/kontoverwaltung" "$work/err" ||
    fail "the script said more or less than that the build succeeded"
  grep -q '^BUILD_TESTING:BOOL=OFF' "$build/CMakeCache.txt" || fail "the run build has the tests"
  grep -q '^CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" || fail "the run build is not optimized"
  [[ ! -e $FAKE_LOG ]] || fail "apt-get was called although nothing was missing"
  ((failures == 0)) || { show "$work/err"; show "$work/out"; }
}

case_run_build_fails() {
  # A failing build shows its output on standard error, and nothing starts.
  BUILD_DIR=$work/build CMAKE_FLAGS=-DCMAKE_CXX_COMPILER=/bin/false \
    timeout 60 script/run </dev/null >"$work/out" 2>"$work/err"
  local status=$?
  ((status != 0)) || fail "script/run succeeded with a compiler that fails"
  [[ ! -s $work/out ]] || fail "something was written to standard output"
  grep -q 'CMake Error' "$work/err" || fail "the build's own messages are not shown"
  grep -q "script/run: the build failed; its output is above and in $work/build/build.log" "$work/err" ||
    fail "no closing line naming the log"
  ((failures == 0)) || show "$work/err"
}

case_install_missing() {
  # konto_install_missing against the fakes, from a PATH of nothing but
  # them (and env, which runs apt-get with its environment):
  #   uid  sudo  installed  apt-status | status  log (calls, | between)  in message
  local cases=(
    "0|yes|a b|0|0||"
    "0|yes|a|0|0|DEBIAN_FRONTEND=noninteractive apt-get update <>|DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends b <>|installing the missing Debian packages b"
    "1000|yes||0|0|sudo|DEBIAN_FRONTEND=noninteractive apt-get update <>|sudo|DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends a b <>|packages a b through sudo"
    "1000|no|a|0|1||apt-get update && apt-get install --no-install-recommends b"
    "0|yes||100|2|DEBIAN_FRONTEND=noninteractive apt-get update <>|apt-get update && apt-get install --no-install-recommends a b"
  )
  local only_fakes=$work/only-fakes with_sudo=$work/with-sudo
  mkdir -p "$only_fakes" "$with_sudo"
  ln -s "$fakes/dpkg-query" "$fakes/id" "$fakes/apt-get" "$(command -v env)" "$only_fakes"/
  ln -s "$only_fakes"/* "$fakes/sudo" "$with_sudo"/
  local row uid sudo installed apt want_status rest
  for row in "${cases[@]}"; do
    IFS='|' read -r uid sudo installed apt want_status rest <<<"$row"
    local want_message=${rest##*|} want_log=${rest%|*}
    want_log=${want_log//|/$'\n'}
    local path=$only_fakes
    [[ $sudo == yes ]] && path=$with_sudo
    rm -f "$FAKE_LOG"
    # The caller's standard input must still hold its line afterwards.
    printf 'the program input\n' >"$work/in"
    FAKE_UID=$uid FAKE_INSTALLED=$installed FAKE_APT_STATUS=$apt \
      timeout 20 env PATH="$path" "$BASH" -c 'konto_script=test; source script/lib/setup.bash
        konto_install_missing a b; status=$?
        read -r rest; echo "$status $rest"' <"$work/in" >"$work/out" 2>"$work/err"
    local got_log=""
    [[ -e $FAKE_LOG ]] && got_log=$(<"$FAKE_LOG")
    [[ $(<"$work/out") == "$want_status the program input" ]] ||
      fail "[$row] status and left input: $(<"$work/out")"
    [[ $got_log == "$want_log" ]] || fail "[$row] calls: ${got_log//$'\n'/ | }"
    if [[ -z $want_message ]]; then
      [[ ! -s $work/err ]] || fail "[$row] said: $(<"$work/err")"
    else
      grep -qF -- "$want_message" "$work/err" || fail "[$row] said: $(<"$work/err")"
    fi
  done
}

# Runs script/test PART with the given PATH and CMAKE_FLAGS and checks that
# it fails, saying WANT:  expect_part_fails PART PATH FLAGS WANT
expect_part_fails() {
  local part=$1 path=$2 flags=$3 want=$4
  rm -rf "$work/build"
  PATH=$path CMAKE_FLAGS=$flags BUILD_DIR=$work/build SANITIZE_DIR=$work/build \
    timeout 120 script/test "$part" </dev/null >"$work/out" 2>&1
  local status=$?
  ((status == 1)) || fail "[$part $flags] status $status"
  # CMake wraps its messages' lines.
  tr '\n' ' ' <"$work/out" | tr -s ' ' >"$work/out.flat"
  grep -qF -- "$want" "$work/out.flat" || fail "[$part $flags] does not say: $want"
  grep -qF -- "script/test: FAILED: $part" "$work/out" || fail "[$part $flags] no closing line"
  [[ ! -e $FAKE_LOG ]] || fail "[$part $flags] apt-get was called"
  ((failures == 0)) || show "$work/out"
}

case_parts_name_packages() {
  # A part that lacks a tool fails at once, naming the Debian package.
  expect_part_fails sanitize "$fakes:$(path_without "${test_tools[@]}")" "" \
    "clang++ not found: install the Debian package clang"
  expect_part_fails normal "$fakes:$PATH" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    "install the Debian package libgtest-dev"
}

case_sanitizer_runtime_named() {
  # clang without its sanitizer runtimes: a resource directory without lib/.
  if ! command -v clang++ >/dev/null 2>&1; then
    echo "skipped: clang++ is not installed (Debian package clang)"
    exit 77
  fi
  local resources=$work/resources real
  real=$(clang++ -print-resource-dir)
  mkdir -p "$resources"
  ln -s "$real/include" "$real/share" "$resources"/
  expect_part_fails sanitize "$fakes:$PATH" "-DCMAKE_CXX_FLAGS=-resource-dir=$resources" \
    "install the Debian package libclang-rt-14-dev"
}

if (($# != 1)) || ! declare -F "case_${1//-/_}" >/dev/null; then
  echo "usage: $0 CASE" >&2
  exit 2
fi
"case_${1//-/_}"
((failures == 0))
