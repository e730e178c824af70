# Runs the example host and checks what it did; see qorva_host_test in
# CMakeLists.txt. -DHOST, -DEMULATOR, -DARGS (a list), -DINPUT (a file for
# standard input), -DOUTPUT (a file for standard output, which is then not
# checked), -DSTATUS (default 0), -DOUT (lines) or -DOUT_HEX, -DERR (a regex
# for standard error, which must then be one line; empty: no standard error),
# -DNAME (the name the host's messages begin with; default
# qorva_example_host), -DMAX_MB (a cap on the host's memory, see below).
#
# With MAX_MB, for a case that feeds the host without end, a host that tried
# to hold it all fails to allocate within seconds rather than filling the
# machine, and one that still runs after a minute is ended: its data segment
# is capped with -DPRLIMIT (prlimit), natively and under Wine, and under a
# sanitizer (-DSANITIZED=ON), whose shadow memory would not fit such a cap,
# its largest allocation.
if(STATUS STREQUAL "")
  set(STATUS 0)
endif()
if(NOT NAME)
  set(NAME qorva_example_host)
endif()
set(input)
if(NOT INPUT STREQUAL "")
  set(input INPUT_FILE ${INPUT})
endif()
set(output OUTPUT_VARIABLE out)
if(NOT OUTPUT STREQUAL "")
  if(NOT OUT STREQUAL "" OR NOT OUT_HEX STREQUAL "")
    message(FATAL_ERROR "OUTPUT leaves standard output unchecked: give no OUT or OUT_HEX with it")
  endif()
  set(output OUTPUT_FILE ${OUTPUT})
  set(out "")
endif()
# What the host printed is checked whole below, which is what tells the
# emulator (cmake/wine_run.sh) that it ran to its end.
set(ENV{QORVA_OUTPUT_CHECKED} 1)
set(limit)
set(timeout)
if(NOT MAX_MB STREQUAL "")
  if(SANITIZED)
    foreach(options ASAN_OPTIONS TSAN_OPTIONS)
      set(ENV{${options}} "$ENV{${options}}:max_allocation_size_mb=${MAX_MB}")
    endforeach()
  elseif(PRLIMIT)
    math(EXPR bytes "${MAX_MB} * 1024 * 1024")
    set(limit ${PRLIMIT} --data=${bytes} --)
  endif()
  set(timeout TIMEOUT 60)
endif()
execute_process(COMMAND ${limit} ${EMULATOR} ${HOST} ${ARGS} ${input} ${output} RESULT_VARIABLE status
                ERROR_VARIABLE err ${timeout})

if(OUT_HEX STREQUAL "")
  set(expected "")
  foreach(line IN LISTS OUT)
    string(APPEND expected "${line}\n")
  endforeach()
  string(HEX "${expected}" OUT_HEX)
endif()
string(HEX "${out}" out_hex)
if(EMULATOR)
  # Keep only the host's own lines: Wine may report on itself (a new prefix,
  # a missing display) on the same stream. What it said is still shown when
  # the test fails, since it may be why (a lost Wine server, say).
  set(wine_err "${err}")
  string(REGEX MATCHALL "${NAME}: [^\n]*\n" err "${err}")
  string(JOIN "" err ${err})
endif()

set(failures)
if(NOT status STREQUAL STATUS)
  list(APPEND failures "exit status ${status}, expected ${STATUS}")
endif()
if(NOT out_hex STREQUAL OUT_HEX)
  list(APPEND failures "standard output\n[${out}]\n${out_hex}\nexpected\n${OUT_HEX}")
endif()
if(NOT ERR STREQUAL "" AND NOT err MATCHES "^[^\n]*\n$")
  list(APPEND failures "standard error [${err}], expected one line")
elseif(NOT ERR STREQUAL "" AND NOT err MATCHES "${ERR}")
  list(APPEND failures "standard error [${err}] does not match [${ERR}]")
elseif(ERR STREQUAL "" AND NOT err STREQUAL "")
  list(APPEND failures "standard error [${err}], expected nothing")
endif()
if(failures)
  if(EMULATOR AND NOT wine_err STREQUAL err)
    list(APPEND failures "standard error with Wine's lines\n[${wine_err}]")
  endif()
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${failures}")
endif()
