# Runs PROGRAM (under EMULATOR, if given) and passes only if it exits with
# status 0 and the last line of its standard output matches LAST_LINE (a
# regex). Both are needed: Wine may end a crashed program with status 0, and
# a program can print its last line and still fail on the way out.
execute_process(COMMAND ${EMULATOR} ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT err STREQUAL "")
  message("standard error:\n${err}")
endif()
string(REGEX MATCH "[^\n]*\n?$" last "${out}")
string(STRIP "${last}" last)
set(failures)
if(NOT status STREQUAL "0")
  list(APPEND failures "exit status ${status}, expected 0")
endif()
if(NOT last MATCHES "^${LAST_LINE}$")
  list(APPEND failures "last line [${last}] does not match [${LAST_LINE}]")
endif()
if(failures)
  string(JOIN "; " failures ${failures})
  message(FATAL_ERROR "${failures}")
endif()
