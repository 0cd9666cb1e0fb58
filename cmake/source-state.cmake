# SPDX-License-Identifier: MIT
# The state of the sources that a build is made from, for the version the
# program shows and the dates of the manual page and the packages.
#
# A release is a commit that carries the tag v<VERSION> (VERSION being the
# project's version), built with no tracked file changed; its program says
# just the version. Any other build says its commit too, and whether tracked
# files differed from it. The state comes from git when SOURCE_DIR is the top
# of a git work tree; in a tarball made by `git archive`, from
# cmake/archive-commit, whose placeholders git fills in (see .gitattributes);
# otherwise it is unknown: no commit, and the build counts as the version
# alone.
#
# As a module:
#   konto_source_state(SOURCE_DIR VERSION PREFIX)
# sets in the caller PREFIX_COMMIT (12 hex digits; empty for a release or
# when unknown), PREFIX_CHANGED (ON or OFF) and PREFIX_EPOCH (the commit's
# time in seconds since 1970; empty when unknown).
#
# As a script, at every build, writing the program's header OUTPUT, which is
# touched only when its content changes, so that only a new state compiles
# anew:
#   cmake -DSOURCE_DIR=... -DVERSION=... -DOUTPUT=... -P source-state.cmake

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

function(konto_source_state source_dir version prefix)
  set(commit "")
  set(changed OFF)
  set(epoch "")
  set(release OFF)
  set(known OFF)

  find_program(KONTO_GIT git)
  if(KONTO_GIT)
    # Only a work tree whose top is this folder: sources unpacked inside
    # another repository are not its commits.
    execute_process(COMMAND ${KONTO_GIT} -C ${source_dir} rev-parse --show-toplevel
      OUTPUT_VARIABLE top RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed)
      file(REAL_PATH "${top}" top)
      file(REAL_PATH "${source_dir}" here)
    endif()
    if(NOT failed AND top STREQUAL here)
      execute_process(COMMAND ${KONTO_GIT} -C ${source_dir} log -1 --format=%H%n%ct HEAD
        OUTPUT_VARIABLE head RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(NOT failed AND head MATCHES "^([0-9a-f]+)\n([0-9]+)$")
      set(known ON)
      set(full "${CMAKE_MATCH_1}")
      set(epoch "${CMAKE_MATCH_2}")
      execute_process(COMMAND ${KONTO_GIT} -C ${source_dir} tag --points-at HEAD
        OUTPUT_VARIABLE tags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      string(REPLACE "\n" ";" tags "${tags}")
      if("v${version}" IN_LIST tags)
        set(release ON)
      endif()
      # Untracked files are not part of the build unless a developer adds
      # them to it, which changes a tracked file.
      execute_process(COMMAND ${KONTO_GIT} -C ${source_dir} status --porcelain
          --untracked-files=no --ignore-submodules
        OUTPUT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(NOT status STREQUAL "")
        set(changed ON)
      endif()
    endif()
  endif()

  if(NOT known AND EXISTS ${source_dir}/cmake/archive-commit)
    file(READ ${source_dir}/cmake/archive-commit archived)
    # "HASH TIME REFS", the refs as "HEAD -> main, tag: v1.2.0".
    if(archived MATCHES "^([0-9a-f][0-9a-f][0-9a-f][0-9a-f]+) ([0-9]+) ?([^\n]*)")
      set(known ON)
      set(full "${CMAKE_MATCH_1}")
      set(epoch "${CMAKE_MATCH_2}")
      string(REPLACE ", " ";" refs "${CMAKE_MATCH_3}")
      if("tag: v${version}" IN_LIST refs)
        set(release ON)
      endif()
    endif()
  endif()

  if(known AND (changed OR NOT release))
    string(SUBSTRING "${full}" 0 12 commit)
  endif()
  set(${prefix}_COMMIT "${commit}" PARENT_SCOPE)
  set(${prefix}_CHANGED "${changed}" PARENT_SCOPE)
  set(${prefix}_EPOCH "${epoch}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(variable SOURCE_DIR VERSION OUTPUT)
    if(NOT DEFINED ${variable})
      message(FATAL_ERROR "source-state.cmake: -D${variable}=... is missing")
    endif()
  endforeach()
  konto_source_state(${SOURCE_DIR} ${VERSION} state)
  if(state_CHANGED)
    set(changed true)
  else()
    set(changed false)
  endif()
  file(CONFIGURE OUTPUT ${OUTPUT} @ONLY CONTENT [[
// Made at every build by cmake/source-state.cmake; not to be edited.
#pragma once

#include <string_view>

namespace konto {

inline constexpr std::string_view kBuildVersion = "@VERSION@";
// Empty for a release and where the commit is unknown.
inline constexpr std::string_view kBuildCommit = "@state_COMMIT@";
inline constexpr bool kBuildChanged = @changed@;

}  // namespace konto
]])
endif()
