# SPDX-License-Identifier: MIT
# Shared by script/run, script/test and script/windows (and the test of the
# set-up, tests/setup_scripts_test.sh); sourced, not run. The configurations
# themselves are CMakePresets.json's.
#
# Everything these functions say goes to standard error, so that standard
# output carries only what the program or the tests print.

konto_script=${konto_script:-$(basename "$0")}

konto_say() {
  printf '%s: %s\n' "$konto_script" "$*" >&2
}

# Prints, one a line, those of the given Debian packages that are not
# installed.
konto_missing_packages() {
  local package
  for package; do
    [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) == *" ok installed" ]] ||
      printf '%s\n' "$package"
  done
}

# Installs those of the given Debian packages that are missing, running
# apt-get update first; as root directly, otherwise through sudo. apt-get
# reads nothing from standard input, which may be the program's input, and
# writes to standard error. Without root or sudo it prints the command to
# run as root and returns 1; when apt-get fails, the same with 2.
konto_install_missing() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    konto_say "not a Debian system: make sure these packages or their like are installed: $*"
    return 0
  fi
  local missing
  mapfile -t missing < <(konto_missing_packages "$@")
  ((${#missing[@]} > 0)) || return 0

  local line="apt-get update && apt-get install --no-install-recommends ${missing[*]}"
  local as=()
  if [[ $(id -u) != 0 ]]; then
    if ! command -v sudo >/dev/null 2>&1; then
      konto_say "these Debian packages are missing: ${missing[*]}"
      konto_say "neither root nor sudo here; as root, run:"
      printf '    %s\n' "$line" >&2
      return 1
    fi
    as=(sudo)
  fi
  konto_say "installing the missing Debian packages ${missing[*]}${as:+ through sudo}"
  if ! "${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update </dev/null >&2 ||
    ! "${as[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y --no-install-recommends "${missing[@]}" </dev/null >&2; then
    konto_say "could not install ${missing[*]}; as root, run:"
    printf '    %s\n' "$line" >&2
    return 2
  fi
}

# Fails, naming the Debian package that provides it, when COMMAND is not on
# the PATH:  konto_require COMMAND PACKAGE
konto_require() {
  command -v "$1" >/dev/null 2>&1 && return 0
  konto_say "$1 not found: install the Debian package $2 (apt-get install $2)"
  return 1
}

# The developer's own configure flags, from CMAKE_FLAGS, one a line; every
# build gets them after its preset's.
konto_cmake_flags() {
  local extra
  read -ra extra <<<"${CMAKE_FLAGS:-}"
  ((${#extra[@]} == 0)) || printf '%s\n' "${extra[@]}"
}

konto_jobs() {
  printf '%s\n' "${JOBS:-$(nproc 2>/dev/null || echo 2)}"
}

# Builds PROGRAM (a file name) of a preset in DIR, optimized and without the
# tests, its output in DIR/build.log, which is shown when the build fails or
# warns. Sets konto_build_warnings to the number of warning lines. Standard
# input stays the caller's: nothing in the build may read it.
#   konto_build_program PRESET DIR PROGRAM
konto_build_program() {
  local preset=$1 dir=$2 program=$2/$3
  mkdir -p "$dir"
  local log=$dir/build.log flags
  mapfile -t flags < <(konto_cmake_flags)
  if ! {
    cmake --preset "$preset" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      "${flags[@]}" &&
      cmake --build "$dir" -j "$(konto_jobs)"
  } </dev/null >"$log" 2>&1; then
    cat "$log" >&2
    konto_say "the build failed; its output is above and in $log"
    return 1
  fi
  konto_build_warnings=$(grep -c 'warning:' "$log" || true)
  if ((konto_build_warnings > 0)); then
    cat "$log" >&2
    konto_say "built $program with $konto_build_warnings warning lines, shown above and in $log"
  else
    konto_say "built $program"
  fi
}
