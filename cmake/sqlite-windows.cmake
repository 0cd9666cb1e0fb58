# SPDX-License-Identifier: MIT
# SQLite for the Windows program: the single-file source of the very version
# of the installed libsqlite3-dev, made from Debian's source package by
# script/lib/sqlite-source once per build tree (never committed), compiled
# into the program as a C library of its own. Its own warnings are not ours
# to fix, so they are off for this target alone; it is left out of the
# optimisation across units, which would compile it again at every link.
set(KONTO_SQLITE_SOURCE "${CMAKE_BINARY_DIR}/sqlite" CACHE PATH
  "The folder with sqlite3.c and sqlite3.h")
if(NOT EXISTS "${KONTO_SQLITE_SOURCE}/sqlite3.c" OR NOT EXISTS "${KONTO_SQLITE_SOURCE}/sqlite3.h")
  message(STATUS "Making SQLite's source in ${KONTO_SQLITE_SOURCE}")
  execute_process(
    COMMAND ${CMAKE_SOURCE_DIR}/script/lib/sqlite-source ${KONTO_SQLITE_SOURCE}
    RESULT_VARIABLE konto_sqlite_result)
  if(NOT konto_sqlite_result EQUAL 0)
    message(FATAL_ERROR "SQLite's source could not be made (see above); it needs the Debian "
      "packages libsqlite3-dev dpkg-dev tcl gcc and the network")
  endif()
endif()
enable_language(C)
add_library(konto_sqlite STATIC ${KONTO_SQLITE_SOURCE}/sqlite3.c)
target_include_directories(konto_sqlite SYSTEM PUBLIC ${KONTO_SQLITE_SOURCE})
target_compile_options(konto_sqlite PRIVATE -w)
target_compile_definitions(konto_sqlite PRIVATE SQLITE_OMIT_LOAD_EXTENSION)
set_target_properties(konto_sqlite PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)
