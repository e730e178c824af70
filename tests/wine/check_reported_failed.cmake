# Runs PROGRAM, which dies of a stack overflow, twice: under plain Wine, where
# the death must look like a success (exit status 0, the program's last line
# missing; otherwise this check would show nothing), and through the
# emulator (cmake/wine_run.sh), which must report it as failed.
# -DEMULATOR (the emulator's command line, a list: the script, the prefix,
# wine), -DPROGRAM, -DLAST_LINE (QORVA_LAST_LINE for a program that is not a
# GoogleTest program; empty for one that is).
list(GET EMULATOR 1 prefix)
list(GET EMULATOR 2 wine)
execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${prefix} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
                        ${wine} ${PROGRAM}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "under plain Wine: status ${status}, output\n[${out}]")
if(NOT status STREQUAL "0" OR NOT out MATCHES "started" OR out MATCHES "done|PASSED")
  message(FATAL_ERROR "under plain Wine the program should have died with status 0 after \"started\": "
                      "status ${status}, output\n[${out}]\n[${err}]\nso this check shows nothing")
endif()

set(ENV{QORVA_LAST_LINE} "${LAST_LINE}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "through the emulator: status ${status}, output\n[${out}]\nstandard error\n[${err}]")
if(status STREQUAL "0" OR NOT err MATCHES "wine_run\\.sh: [^\n]*exited with 0, but")
  message(FATAL_ERROR "the emulator did not report the death as a failure: status ${status}")
endif()
