#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The version a build takes from the state of its sources
# (cmake/source-state.cmake), over a table of source trees made here: git
# work trees with and without the release's tag, with changes, tarballs of
# `git archive`, a plain copy, and sources inside another repository.
#   tests/source_state_test.sh        (from the top of the repository)
# All files go to a temporary directory that is removed on every path.
# Status 0: passed, 1: failed, 77: skipped (the reason is printed).
set -uo pipefail

if ! command -v git >/dev/null 2>&1; then
  echo "skipped: git is not installed (Debian package git)"
  exit 77
fi
repo=$PWD
work=$(mktemp -d "${TMPDIR:-/tmp}/konto-state-XXXXXX")
trap 'rm -rf "$work"' EXIT
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.org
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.org
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1

failures=0
fail() {
  printf 'FAILED: %s\n' "$*"
  failures=$((failures + 1))
}

# A git repository in DIR with the files that the state is read from and
# one committed source file.
new_repository() {
  local dir=$1
  mkdir -p "$dir/cmake"
  cp "$repo/.gitattributes" "$dir/"
  cp "$repo/cmake/archive-commit" "$dir/cmake/"
  echo 'int main() {}' >"$dir/main.cpp"
  git -C "$dir" init -q
  git -C "$dir" add -A
  git -C "$dir" commit -qm first
}

# Prints "COMMIT CHANGED" as the header made for DIR says them.
state_of() {
  local out=$work/build_version.h
  rm -f "$out"
  timeout 60 cmake -DSOURCE_DIR="$1" -DVERSION=1.2.0 -DOUTPUT="$out" \
    -P "$repo/cmake/source-state.cmake" >/dev/null 2>"$work/cmake.err" ||
    { echo "cmake-failed: $(head -c 500 "$work/cmake.err")"; return; }
  sed -n -e 's/^inline constexpr std::string_view kBuildCommit = "\(.*\)";$/\1/p' "$out" |
    tr '\n' ' '
  sed -n -e 's/^inline constexpr bool kBuildChanged = \(.*\);$/\1/p' "$out"
}

short_head() {
  git -C "$1" rev-parse HEAD | cut -c1-12
}

# Each row: the name of a tree made by make_NAME, and what the build says:
# its commit ("head": the tree's HEAD, 12 digits; "-": none) and whether it
# had changes.
make_untagged() { new_repository "$1"; }
make_release() { new_repository "$1"; git -C "$1" tag v1.2.0; }
make_release_changed() { make_release "$1"; echo '// more' >>"$1/main.cpp"; }
make_release_untracked() { make_release "$1"; echo 'new' >"$1/notes.txt"; }
make_release_staged() { make_release "$1"; echo 'new' >"$1/new.cpp"; git -C "$1" add new.cpp; }
make_other_version_tagged() { new_repository "$1"; git -C "$1" tag -a v1.1.0 -m old; }
make_release_annotated() { new_repository "$1"; git -C "$1" tag -a v1.2.0 -m release; }
make_tag_behind() {
  make_release "$1"
  echo '// next' >>"$1/main.cpp"
  git -C "$1" commit -qam next
}
# A tarball of git archive, unpacked; the repository is kept beside it so
# that the expected commit can be read.
archive_of() {
  mkdir -p "$1"
  git -C "$1.git" archive HEAD | tar -x -C "$1"
}
make_archive_release() { make_release "$1.git"; archive_of "$1"; }
make_archive_untagged() { new_repository "$1.git"; archive_of "$1"; }
make_plain_copy() { mkdir -p "$1/cmake"; cp "$repo/cmake/archive-commit" "$1/cmake/"; }
make_inside_another_repository() {
  new_repository "$1.outer"
  make_plain_copy "$1.outer/kontoverwaltung"
  ln -s "$1.outer/kontoverwaltung" "$1"
}

rows=(
  "untagged head false"
  "release - false"
  "release_annotated - false"
  "release_changed head true"
  "release_staged head true"
  "release_untracked - false"
  "other_version_tagged head false"
  "tag_behind head false"
  "archive_release - false"
  "archive_untagged head false"
  "plain_copy - false"
  "inside_another_repository - false"
)
for row in "${rows[@]}"; do
  read -r name want_commit want_changed <<<"$row"
  dir=$work/$name
  "make_$name" "$dir" >/dev/null 2>&1 || { fail "[$name] could not be made"; continue; }
  if [[ $want_commit == head ]]; then
    head_dir=$dir
    [[ -d $dir.git ]] && head_dir=$dir.git
    want_commit=$(short_head "$head_dir")
  elif [[ $want_commit == - ]]; then
    want_commit=""
  fi
  got=$(state_of "$dir")
  [[ $got == "$want_commit $want_changed" ]] ||
    fail "[$name] says \"$got\", not \"$want_commit $want_changed\""
done

# The header is written only when its content changes, so that a build in
# an unchanged tree compiles nothing anew.
out=$work/build_version.h
cmake -DSOURCE_DIR="$work/untagged" -DVERSION=1.2.0 -DOUTPUT="$out" \
  -P "$repo/cmake/source-state.cmake" >/dev/null
touch -d '2000-01-01' "$out"
cmake -DSOURCE_DIR="$work/untagged" -DVERSION=1.2.0 -DOUTPUT="$out" \
  -P "$repo/cmake/source-state.cmake" >/dev/null
[[ $(stat -c %Y "$out") == $(date -d '2000-01-01' +%s) ]] ||
  fail "an unchanged state wrote the header anew"

((failures == 0)) && echo "passed: ${#rows[@]} source trees"
((failures == 0))
