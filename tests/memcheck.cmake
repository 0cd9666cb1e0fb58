# Runs PROGRAM under valgrind's memcheck with SCRIPT as its standard input.
# Fails on any invalid access or use of uninitialised memory, on memory that
# is definitely lost at the end, and on an exit status other than 0.
#   cmake -DVALGRIND=... -DPROGRAM=... -DSCRIPT=... -P memcheck.cmake
set(memcheck_error_status 99)
execute_process(
  COMMAND ${VALGRIND} --quiet --error-exitcode=${memcheck_error_status}
          --leak-check=full --errors-for-leak-kinds=definite --show-leak-kinds=definite
          ${PROGRAM}
  INPUT_FILE ${SCRIPT}
  OUTPUT_QUIET
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "memcheck of ${PROGRAM} on ${SCRIPT}: status ${status}")
endif()
