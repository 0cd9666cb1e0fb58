#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install` of a build into a DESTDIR under /usr/local: exactly the
# program, the manual page twice, the README and the licence, with their
# modes, and the installed program serves a whole session as the build's
# program does, on a file and without one.
#   tests/install_test.sh BUILD_DIR      (from the top of the repository)
# All files go to a temporary directory that is removed on every path.
# Status 0: passed, 1: failed.
set -uo pipefail

if (($# != 1)); then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 1
work=$(mktemp -d "${TMPDIR:-/tmp}/konto-install-XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  printf 'FAILED: %s\n' "$*"
  failures=$((failures + 1))
}

root=$work/root
if ! DESTDIR=$root timeout 120 cmake --install "$build" --prefix /usr/local >"$work/log" 2>&1; then
  cat "$work/log"
  fail "cmake --install failed"
  exit 1
fi

(cd "$root" && find . ! -type d -printf '%M %p\n' | LC_ALL=C sort) >"$work/files"
cat >"$work/want" <<'EOF'
-rw-r--r-- ./usr/local/share/doc/kontoverwaltung/LICENSE
-rw-r--r-- ./usr/local/share/doc/kontoverwaltung/README.md
-rw-r--r-- ./usr/local/share/man/de/man1/kontoverwaltung.1.gz
-rw-r--r-- ./usr/local/share/man/man1/kontoverwaltung.1.gz
-rwxr-xr-x ./usr/local/bin/kontoverwaltung
EOF
LC_ALL=C sort -o "$work/want" "$work/want"
diff "$work/want" "$work/files" >"$work/diff" ||
  { fail "the installed files (>) are not the expected ones (<):"; cat "$work/diff"; }
zcat "$root/usr/local/share/man/man1/kontoverwaltung.1.gz" | cmp -s - "$build/kontoverwaltung.1" ||
  fail "the installed manual page is not the build's"

# The same session with both programs, each on a fresh account file where
# one is given; the file's name is the same for both, as the messages may
# show it.
installed=$root/usr/local/bin/kontoverwaltung
session=fuzz/corpus/end-to-end-customer-served
for arguments in "" "--file konten.db" "--version" "--help"; do
  for which in build installed; do
    program=$build/kontoverwaltung
    [[ $which == installed ]] && program=$installed
    rm -rf "$work/run"
    mkdir -p "$work/run"
    # shellcheck disable=SC2086
    (cd "$work/run" && timeout 20 "$program" $arguments) <"$session" >"$work/$which.out" 2>&1
    printf "\nstatus %s\n" "$?" >>"$work/$which.out"
  done
  cmp -s "$work/build.out" "$work/installed.out" ||
    fail "[$arguments] the installed program's output differs from the build's"
  grep -q '^status 0$' "$work/installed.out" || fail "[$arguments] $(tail -n 1 "$work/installed.out")"
done

((failures == 0))
