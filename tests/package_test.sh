#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The packages of two runs of script/package on the same sources, each run
# in its own folder (PACKAGE_DIR, with its dist/ inside):
#   tests/package_test.sh FIRST SECOND     (from the top of the repository)
#
#   reproducible  the two runs made the same bytes, SHA256SUMS checks them,
#                 and no path of the sources is in the programs
#   deb-files     dpkg-deb -c lists exactly the expected files and modes
#   deb-fields    the control fields, the copyright file and the changelog
#   deb-runs      the program unpacked from the .deb serves whole sessions
#                 as the build's program does, on a file and without one
#   lintian       lintian --fail-on error,warning passes
#   zip           the zip holds exactly its three files, the texts with CRLF
#                 line ends, every entry with the time of the last commit
#
# Every case runs; the status is 0 only when all passed. All files go to a
# temporary directory that is removed on every path.
set -uo pipefail

if (($# != 2)); then
  echo "usage: $0 FIRST SECOND" >&2
  exit 2
fi
first=$1 second=$2
repo=$PWD
work=$(mktemp -d "${TMPDIR:-/tmp}/konto-package-XXXXXX")
trap 'rm -rf "$work"' EXIT

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$first/linux/CMakeCache.txt")
deb=$first/dist/kontoverwaltung_${version}_amd64.deb
zip=$first/dist/kontoverwaltung-${version}-windows-x86_64.zip
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

failures=0
fail() {
  printf 'FAILED: [%s] %s\n' "$case_name" "$*"
  failures=$((failures + 1))
}

case_reproducible() {
  local name
  for name in "${deb##*/}" "${zip##*/}" SHA256SUMS; do
    cmp -s "$first/dist/$name" "$second/dist/$name" ||
      fail "$name differs between the two runs"
  done
  (cd "$first/dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not check"
  local want
  want=$(printf '%s\n' SHA256SUMS "${deb##*/}" "${zip##*/}" | LC_ALL=C sort | tr '\n' ' ')
  [[ $(ls "$first/dist" | LC_ALL=C sort | tr '\n' ' ') == "$want" ]] ||
    fail "dist/ holds more or less than the three files: $(ls "$first/dist" | tr '\n' ' ')"
  mkdir -p "$work/x"
  dpkg-deb -x "$deb" "$work/x/deb" && unzip -q -d "$work/x/zip" "$zip" ||
    { fail "could not unpack the packages"; return; }
  grep -rlF -- "$repo" "$work/x" >"$work/paths" && fail "the source folder is in: $(cat "$work/paths")"
}

case_deb_files() {
  dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' >"$work/files"
  cat >"$work/want" <<'EOF'
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/kontoverwaltung
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/kontoverwaltung/
-rw-r--r-- root/root ./usr/share/doc/kontoverwaltung/README.md
-rw-r--r-- root/root ./usr/share/doc/kontoverwaltung/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/kontoverwaltung/copyright
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/de/
drwxr-xr-x root/root ./usr/share/man/de/man1/
-rw-r--r-- root/root ./usr/share/man/de/man1/kontoverwaltung.1.gz
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/kontoverwaltung.1.gz
EOF
  diff "$work/want" "$work/files" >"$work/diff" ||
    { fail "the package's files (>) are not the expected ones (<):"; cat "$work/diff"; }
}

case_deb_fields() {
  local field want
  for field in "Package: kontoverwaltung" "Version: $version" "Architecture: amd64" \
    "Section: misc" "Priority: optional"; do
    [[ $(dpkg-deb -f "$deb" "${field%%: *}") == "${field#*: }" ]] ||
      fail "$field: it is \"$(dpkg-deb -f "$deb" "${field%%: *}")\""
  done
  # The dependencies as dpkg-shlibdeps found them, and libpq, which the
  # program loads for --server.
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  for want in "libc6 (>= " "libsqlite3-0 (>= " "libpq5 (>= "; do
    [[ $depends == *"$want"* ]] || fail "Depends lacks $want: $depends"
  done
  # An English summary and paragraph, then a German one.
  dpkg-deb -f "$deb" Description >"$work/description"
  [[ $(head -n 1 "$work/description") == "console program for a bank clerk's accounts" ]] ||
    fail "summary: $(head -n 1 "$work/description")"
  grep -qx ' \.' "$work/description" && grep -q '^ Ein Konsolenprogramm' "$work/description" ||
    fail "no German paragraph in the description"
  # The licence in Debian's machine-readable format, its text that of LICENSE.
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/kontoverwaltung/copyright \
    >"$work/copyright"
  head -n 1 "$work/copyright" | grep -qxF \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
    fail "the copyright file is not in the machine-readable format"
  grep -qx 'License: Expat' "$work/copyright" || fail "the copyright file names no Expat licence"
  sed -n 's/^ \(.\)/\1/p' "$work/copyright" | sed 's/^\.$//' >"$work/licence"
  tail -n +5 LICENSE | cmp -s - "$work/licence" || fail "the copyright file's text is not LICENSE's"
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/kontoverwaltung/changelog.gz |
    zcat | head -n 1 | grep -q "^kontoverwaltung ($version) " || fail "the changelog's version"
}

case_deb_runs() {
  local root=$work/root
  dpkg-deb -x "$deb" "$root" || { fail "dpkg-deb -x failed"; return; }
  local packaged=$root/usr/bin/kontoverwaltung built=$first/linux/kontoverwaltung
  built=$(cd "${built%/*}" && pwd)/kontoverwaltung
  local session arguments which program
  for session in end-to-end-customer-served end-to-end-open-and-close; do
    for arguments in "" "--file konten.db"; do
      for which in built packaged; do
        program=$built
        [[ $which == packaged ]] && program=$packaged
        rm -rf "$work/run"
        mkdir -p "$work/run"
        # shellcheck disable=SC2086
        (cd "$work/run" && timeout 20 "$program" $arguments) <"fuzz/corpus/$session" \
          >"$work/$which.out" 2>&1
        printf '\nstatus %s\n' "$?" >>"$work/$which.out"
      done
      cmp -s "$work/built.out" "$work/packaged.out" ||
        fail "[$session $arguments] the packaged program's output differs from the build's"
      grep -q '^status 0$' "$work/packaged.out" ||
        fail "[$session $arguments] $(tail -n 1 "$work/packaged.out")"
    done
  done
  "$packaged" --version | grep -q "^kontoverwaltung $version[ ,]" ||
    fail "--version: $("$packaged" --version)"
}

case_lintian() {
  if ! command -v lintian >/dev/null 2>&1; then
    fail "lintian is not installed (Debian package lintian)"
    return
  fi
  timeout 300 lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 ||
    { fail "lintian says:"; cat "$work/lintian"; }
}

case_zip() {
  [[ $(unzip -Z1 "$zip" | tr '\n' ' ') == "LIESMICH.txt LIZENZ.txt kontoverwaltung.exe " ]] ||
    fail "the zip holds: $(unzip -Z1 "$zip" | tr '\n' ' ')"
  local text
  for text in LIESMICH.txt LIZENZ.txt; do
    unzip -p "$zip" "$text" >"$work/$text"
    [[ -s $work/$text ]] || fail "$text is empty"
    # Every line ends with CR LF, and no CR stands elsewhere.
    [[ $(tr -cd '\n' <"$work/$text" | wc -c) == $(grep -c $'\r$' "$work/$text") ]] ||
      fail "$text has lines without CRLF"
    [[ $(tr -cd '\r' <"$work/$text" | wc -c) == $(tr -cd '\n' <"$work/$text" | wc -c) ]] ||
      fail "$text has a CR that ends no line"
  done
  grep -q "^kontoverwaltung $version " "$work/LIESMICH.txt" || fail "LIESMICH.txt names no version"
  grep -q '^DIAGNOSE' "$work/LIESMICH.txt" || fail "LIESMICH.txt has no DIAGNOSE"
  grep -q $'\b' "$work/LIESMICH.txt" && fail "LIESMICH.txt has overstrikes"
  grep -q '^MIT License' "$work/LIZENZ.txt" || fail "LIZENZ.txt holds no MIT licence"
  # zip keeps local times; the package wrote them in UTC.
  local want
  want=$(TZ=UTC date -d "@$epoch" '+%Y%m%d.%H%M')
  unzip -Z -T "$zip" | awk '/^-/ { print $7 }' | cut -c1-13 | sort -u >"$work/times"
  [[ $(cat "$work/times") == "$want" ]] || fail "the entries' times: $(cat "$work/times"), not $want"
  [[ $(unzip -p "$zip" kontoverwaltung.exe | head -c 2) == MZ ]] || fail "the .exe is no program"
}

cases=(reproducible deb-files deb-fields deb-runs lintian zip)
passed=0
for case_name in "${cases[@]}"; do
  before=$failures
  "case_${case_name//-/_}"
  if ((failures == before)); then
    echo "passed: $case_name"
    passed=$((passed + 1))
  fi
done
echo "$passed passed, $((${#cases[@]} - passed)) failed"
((passed == ${#cases[@]}))
