# qorva.h compiled as C: the compiler stops with the header's #error, which
# names it a C++17 header, and with no other error (none from the C++ code
# after it).
# -DCOMPILER=c++ -DINCLUDE_DIR=include -DSOURCE=include_from_c.c
execute_process(COMMAND ${COMPILER} -x c -fsyntax-only -I${INCLUDE_DIR} ${SOURCE}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "qorva.h compiled as C without an error:\n${output}")
endif()
if(NOT output MATCHES "qorva\\.h is a C\\+\\+17 header")
  message(FATAL_ERROR "compiled as C, qorva.h did not say it is a C++17 header:\n${output}")
endif()
string(REGEX MATCHALL "error:" errors "${output}")
list(LENGTH errors count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "compiled as C, qorva.h gave ${count} errors, not its #error alone:\n${output}")
endif()
