# SPDX-License-Identifier: MIT
# Runs PROGRAM under valgrind's memcheck with SCRIPT as its standard input.
# Fails on any invalid access or use of uninitialised memory, on memory that
# is definitely lost at the end, and on an exit status other than 0.
# With -DACCOUNT_FILE=PATH the program runs on a fresh account file there,
# run twice, so that the second run loads what the first one saved. With
# -DREFUSED_FILE=PATH it runs on a text file there, which it must refuse
# with status 1.
#   cmake -DVALGRIND=... -DPROGRAM=... -DSCRIPT=... [-DACCOUNT_FILE=...|-DREFUSED_FILE=...]
#         -P memcheck.cmake
set(memcheck_error_status 99)
set(arguments "")
set(runs 1)
set(expected_status 0)
if(ACCOUNT_FILE)
  file(REMOVE ${ACCOUNT_FILE} ${ACCOUNT_FILE}-wal)
  set(arguments --file ${ACCOUNT_FILE})
  set(runs 2)
elseif(REFUSED_FILE)
  file(WRITE ${REFUSED_FILE} "Konten: Anna 1001\n")
  set(ACCOUNT_FILE ${REFUSED_FILE})
  set(arguments --file ${REFUSED_FILE})
  set(expected_status 1)
endif()
foreach(run RANGE 1 ${runs})
  execute_process(
    COMMAND ${VALGRIND} --quiet --error-exitcode=${memcheck_error_status}
            --leak-check=full --errors-for-leak-kinds=definite --show-leak-kinds=definite
            ${PROGRAM} ${arguments}
    INPUT_FILE ${SCRIPT}
    OUTPUT_QUIET
    RESULT_VARIABLE status)
  if(NOT status EQUAL expected_status)
    break()
  endif()
endforeach()
if(ACCOUNT_FILE)
  file(REMOVE ${ACCOUNT_FILE} ${ACCOUNT_FILE}-wal)
endif()
if(NOT status EQUAL expected_status)
  message(FATAL_ERROR "memcheck of ${PROGRAM} on ${SCRIPT}: status ${status}")
endif()
