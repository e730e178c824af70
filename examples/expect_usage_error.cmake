# Runs the example host with bad arguments: it must exit with status 2, print
# one line on stderr and nothing on stdout.
execute_process(COMMAND ${EMULATOR} ${HOST} ${ARGS} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "\n$" "" err "${err}")
if(NOT status EQUAL 2)
  message(FATAL_ERROR "exit status ${status}, expected 2")
endif()
if(NOT out STREQUAL "" OR err STREQUAL "" OR err MATCHES "\n")
  message(FATAL_ERROR "expected one line on stderr and nothing on stdout; got stdout [${out}] stderr [${err}]")
endif()
message(STATUS "usage error: ${err}")
