#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual page as the build makes it, one case per run:
#   tests/manual_test.sh CASE PAGE PROGRAM     (from the top of the repository)
#
#   options   OPTIONEN names exactly the options of PROGRAM --help, each
#             entry starting with the words of its --help description
#   messages  DIAGNOSE holds every message of the README's lists of
#             messages (each introduced by a line that speaks of the
#             "messages on standard error", or by a heading that names
#             messages, and ending at the next heading)
#   lint      mandoc -T lint and groff -man -ww -z find nothing
#
# Status 0: passed, 1: failed, 77: skipped (the reason is printed).
set -uo pipefail

if (($# != 3)); then
  echo "usage: $0 CASE PAGE PROGRAM" >&2
  exit 2
fi
case_name=$1 page=$2 program=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/konto-manual-XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  printf 'FAILED: %s\n' "$*"
  failures=$((failures + 1))
}

need_mandoc() {
  if ! command -v mandoc >/dev/null 2>&1; then
    echo "skipped: mandoc is not installed (Debian package mandoc)"
    exit 77
  fi
}

# The page as a reader sees it, each paragraph on one line, without the
# overstrikes of bold and underlined letters.
render() {
  mandoc -T utf8 -O width=1000 "$page" | LC_ALL=C.UTF-8 sed -e 's/.\x08//g'
}

# Folds a text for comparing words: lower case, umlauts written out as the
# program's own texts write them, blanks squeezed.
fold_words() {
  LC_ALL=C.UTF-8 sed -e 's/[Ää]/ae/g; s/[Öö]/oe/g; s/[Üü]/ue/g; s/ß/ss/g' |
    tr 'A-Z' 'a-z' | tr -s ' \t' '  ' | sed -e 's/^ //; s/ $//'
}

# The options that a tag names, sorted, on one line: "-f --file".
options_of() {
  grep -oE '(^|[ ,|[])--?[a-z][a-z-]*' | sed -e 's/^[ ,|[]//' | LC_ALL=C sort -u | tr '\n' ' ' |
    sed -e 's/ $//'
  echo
}

case_options() {
  need_mandoc
  # --help: "  -f, --file DATEI  words..." (or a long tag alone on its line)
  # and lines of more words under them.
  timeout 10 "$program" --help >"$work/help" || { fail "$program --help failed"; return; }
  awk '
    /^  +-/ && !/^        / { if (tag != "") print tag "\t" text
                 line = $0; sub(/^ +/, "", line); tag = line; text = ""
                 # A long tag stands alone, its words on the lines below.
                 if (match(line, /  +/)) { tag = substr(line, 1, RSTART - 1)
                                           text = substr(line, RSTART + RLENGTH) }
                 next }
    /^        +[^ ]/ && tag != "" { line = $0; sub(/^ +/, "", line); text = text " " line; next }
    { if (tag != "") print tag "\t" text; tag = "" }
    END { if (tag != "") print tag "\t" text }
  ' "$work/help" >"$work/help.entries"
  # The page: in OPTIONEN, a tag at the indent of seven, its description on
  # the next line at fourteen, or on the same line after a tag short enough
  # to end before it (then the fourteenth column is blank).
  render | awk '
    /^[^ ]/ { section = $0; next }
    section != "OPTIONEN" { next }
    /^       [^ ]/ { if (tag != "") print tag "\t" text
                     line = substr($0, 8); tag = line; text = ""
                     if (substr($0, 14, 1) == " " && substr($0, 15, 1) != " ") {
                       tag = substr($0, 8, 6); sub(/ +$/, "", tag); text = substr($0, 15) }
                     next }
    /^              [^ ]/ && tag != "" { text = text substr($0, 15); print tag "\t" text; tag = "" }
  ' >"$work/page.entries"
  [[ -s $work/help.entries ]] || fail "no options found in --help"
  [[ -s $work/page.entries ]] || fail "no options found in the page's OPTIONEN"

  local tag text
  : >"$work/help.options"
  while IFS=$'\t' read -r tag text; do
    options_of <<<"$tag" >>"$work/help.options"
  done <"$work/help.entries"
  : >"$work/page.options"
  while IFS=$'\t' read -r tag text; do
    options_of <<<"$tag" >>"$work/page.options"
  done <"$work/page.entries"
  if ! diff <(LC_ALL=C sort "$work/help.options") <(LC_ALL=C sort "$work/page.options") \
    >"$work/diff"; then
    fail "the options of --help (<) and of the page (>) differ:"
    cat "$work/diff"
  fi

  local options page_tag page_text found
  while IFS=$'\t' read -r tag text; do
    options=$(options_of <<<"$tag")
    found=no
    while IFS=$'\t' read -r page_tag page_text; do
      [[ $(options_of <<<"$page_tag") == "$options" ]] || continue
      found=yes
      local want got
      want=$(fold_words <<<"$text")
      got=$(fold_words <<<"$page_text")
      [[ $got == "$want"* ]] ||
        fail "[$options] the page says \"$page_text\", not first \"$text\" as --help does"
    done <"$work/page.entries"
    [[ $found == yes ]] || fail "[$options] not in the page"
  done <"$work/help.entries"
}

case_messages() {
  need_mandoc
  # Every text in backquotes of more than one word in the README's lists;
  # "..." stands for a part that varies, so each piece between them counts
  # on its own, and a quoted name ("F", "-x") for any name.
  awk '/^#/ { on = 0 } /messages on standard error|^#+ .*[Mm]essages/ { on = 1 } on' README.md |
    tr '\n' ' ' | grep -oE '`[^`]+`' | tr -d '`' |
    sed -e 's/"[^"]*"/""/g; s/([.][.][.])/.../g; s/[.][.][.]/\n/g' |
    sed -e 's/^[ :;,]*//; s/[ (]*$//' | grep ' ' | fold_words | LC_ALL=C sort -u \
    >"$work/messages"
  [[ -s $work/messages ]] || { fail "no messages found in README.md"; return; }
  render | awk '/^[^ ]/ { section = $0 } section == "DIAGNOSE"' | tr '\n' ' ' |
    sed -e 's/"[^"]*"/""/g' | fold_words >"$work/diagnostics"
  local message
  while read -r message; do
    grep -qF -- "$message" "$work/diagnostics" || fail "DIAGNOSE lacks: $message"
  done <"$work/messages"
  ((failures == 0)) && echo "passed: $(wc -l <"$work/messages") texts of the README's messages"
}

case_lint() {
  need_mandoc
  mandoc -T lint "$page" >"$work/mandoc" 2>&1 || fail "mandoc -T lint failed"
  [[ ! -s $work/mandoc ]] || { fail "mandoc -T lint says:"; cat "$work/mandoc"; }
  groff -man -ww -z "$page" >"$work/groff" 2>&1 || fail "groff failed"
  [[ ! -s $work/groff ]] || { fail "groff -man -ww -z says:"; cat "$work/groff"; }
  # man-db's whatis entry, taken from the first section.
  if command -v lexgrog >/dev/null 2>&1; then
    lexgrog "$page" | grep -qF ': "kontoverwaltung - ' || fail "no whatis entry: $(lexgrog "$page")"
  fi
}

if ! declare -F "case_$case_name" >/dev/null; then
  echo "no case $case_name" >&2
  exit 2
fi
"case_$case_name"
((failures == 0))
