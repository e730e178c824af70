# The example host in C, over qorva_c (examples/c_host.c), and its tests.
# Included from CMakeLists.txt.
if(NOT TARGET qorva_c)
  return()
endif()

add_executable(qorva_example_c_host ${CMAKE_CURRENT_LIST_DIR}/c_host.c)
target_link_libraries(qorva_example_c_host PRIVATE qorva::qorva_c)
set_target_properties(qorva_example_c_host PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(qorva_example_c_host PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
                                                   $<$<BOOL:${QORVA_WERROR}>:-Werror>)
if(WIN32)
  # wmain: the arguments as UTF-16.
  target_link_options(qorva_example_c_host PRIVATE -municode -static)
endif()

if(NOT (QORVA_BUILD_TESTS OR QORVA_CHECK_BINARY))
  return()
endif()

# qorva_c_host_test(NAME ...): as qorva_host_test, for the C host.
function(qorva_c_host_test name)
  cmake_parse_arguments(ARG "" "OUTPUT;STATUS;OUT_HEX;ERR" "ARGS;OUT" ${ARGN})
  add_test(NAME qorva_example_c_host_${name}
           COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                   -DHOST=$<TARGET_FILE:qorva_example_c_host> -DNAME=qorva_example_c_host "-DARGS=${ARG_ARGS}" -DINPUT=
                   "-DOUTPUT=${ARG_OUTPUT}" "-DSTATUS=${ARG_STATUS}" "-DOUT=${ARG_OUT}" "-DOUT_HEX=${ARG_OUT_HEX}"
                   "-DERR=${ARG_ERR}" -P ${CMAKE_CURRENT_LIST_DIR}/run_host.cmake)
  set_tests_properties(qorva_example_c_host_${name} PROPERTIES ENVIRONMENT LC_ALL=C.UTF-8)
endfunction()

# The C++ host's cases, with the same output.
qorva_c_host_test(texts_and_pairs ARGS --text1 Host --text2=2.0 "--text3=--x=y" alpha=1 beta=2 alpha=3 =empty
                  OUT "text1: Host" "text2: 2.0" "text3: --x=y" "host meta text: HostMeta{::empty,alpha::1,beta::2,}")
# Three empty texts and an empty host meta text; given in hex, since a
# command line's -D drops the last line's final blank.
qorva_c_host_test(no_arguments
                  OUT_HEX 74657874313a200a74657874323a200a74657874333a200a686f7374206d65746120746578743a200a)
qorva_c_host_test(unicode ARGS --text1 "Grüße" --text2 "日本語" "ключ=значение" "😀=🎉"
                  OUT_HEX 74657874313a204772c3bcc39f650a74657874323a20e697a5e69cace8aa9e0a74657874333a200a686f7374206d65746120746578743a20486f73744d6574617bd0bad0bbd18ed1873a3ad0b7d0bdd0b0d187d0b5d0bdd0b8d0b52cf09f98803a3af09f8e892c7d0a)
qorva_c_host_test(option_as_value ARGS --text1 --text2 x STATUS 2 ERR "--text1 needs a value, got the option \"--text2\"")
# Arguments are shown quoted, whole, and escaped in every message that shows
# them, as in the C++ host.
include(${CMAKE_CURRENT_LIST_DIR}/hostile_text.cmake)
set(c_escaped_unknown_option_args "--bo${esc}(0gus=1")
set(c_escaped_unknown_option_err [=[unknown option "--bo\\x1b\(0gus=1" \(see --help\)]=])
set(c_escaped_not_a_pair_args "${hostile}")
set(c_escaped_not_a_pair_err "expected KEY=VALUE or an option, got \"${escaped_hostile}\" \\(see --help\\)")
set(c_escaped_next_option_args --text2 "--${hostile}")
set(c_escaped_next_option_err "--text2 needs a value, got the option \"--${escaped_hostile}\" \\(write --text2=VALUE")
foreach(case unknown_option not_a_pair next_option)
  qorva_c_host_test(escaped_${case} ARGS ${c_escaped_${case}_args} STATUS 2 ERR "${c_escaped_${case}_err}")
endforeach()
# "--text" is none of the options it begins: an option is named whole.
foreach(bad "alpha=1;nonsense" "--colour;red" "--text1" "--text4=x" "--text=x")
  string(MAKE_C_IDENTIFIER "${bad}" bad_name)
  qorva_c_host_test(usage_error_${bad_name} ARGS ${bad} STATUS 2 ERR "^qorva_example_c_host: ")
endforeach()
# Standard output that cannot be written (Linux only): a short output fails
# at the final flush, a long one already in a write.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  string(REPEAT x 10000 long_text)
  set(c_full_record a=1)
  set(c_full_help --help)
  set(c_full_long_record "--text1=${long_text}")
  foreach(case record help long_record)
    qorva_c_host_test(output_full_${case} ARGS ${c_full_${case}} OUTPUT /dev/full STATUS 1
                      ERR "^qorva_example_c_host: cannot write standard output: No space left on device")
  endforeach()
endif()
