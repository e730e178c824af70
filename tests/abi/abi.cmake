# The ABI of the shipped libraries against their baselines from the last
# release (tests/abi/README.md): abidiff reads the types from the debug info,
# so the check runs only in builds that have it, on Linux.
if(WIN32 OR CMAKE_CROSSCOMPILING OR NOT Python3_FOUND)
  return()
endif()
# The baselines are GCC's debug info, as the release is built: clang
# describes the same functions differently (a destructor's hidden parameter,
# a method abidw cannot tie to its symbol), which would read as changes.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(STATUS "qorva_abi left out: the baselines are GCC's, and this build is ${CMAKE_CXX_COMPILER_ID}'s")
  return()
endif()
string(TOUPPER "${CMAKE_BUILD_TYPE}" qorva_abi_build_type)
if(NOT (qorva_abi_build_type MATCHES "^(DEBUG|RELWITHDEBINFO)$" OR CMAKE_CXX_FLAGS MATCHES "(^| )-g"))
  message(STATUS "qorva_abi left out: the build has no debug info (Debug or RelWithDebInfo, or -g)")
  return()
endif()
# Missing tools fail the check rather than skip it (check_abi.py names the
# package): scripts/deps.sh base installs them.
find_program(QORVA_ABIDW abidw)
find_program(QORVA_ABIDIFF abidiff)

set(qorva_abi_dir ${CMAKE_CURRENT_LIST_DIR})
set(qorva_abi_libraries qorva)
if(TARGET qorva_c)
  list(APPEND qorva_abi_libraries qorva_c)
endif()
foreach(library IN LISTS qorva_abi_libraries)
  add_test(NAME ${library}_abi
           COMMAND ${Python3_EXECUTABLE} ${qorva_abi_dir}/check_abi.py ${QORVA_ABIDW} ${QORVA_ABIDIFF}
                   ${qorva_abi_dir}/lib${library}.so.${PROJECT_VERSION_MAJOR}.abi
                   $<TARGET_FILE_DIR:${library}>/$<TARGET_SONAME_FILE_NAME:${library}>
                   ${qorva_abi_dir}/hidden_types.abignore)
  # No baseline: a new SOVERSION, compared with nothing until its release.
  set_tests_properties(${library}_abi PROPERTIES SKIP_RETURN_CODE 77)
endforeach()

# The check itself, on a small library changed case by case: it tests the
# script, not qorva, so once, in a Debug build without sanitizers.
if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize" AND CMAKE_C_COMPILER)
  add_test(NAME qorva_abi_check_verdicts
           COMMAND ${Python3_EXECUTABLE} ${qorva_abi_dir}/check_abi_test.py ${CMAKE_C_COMPILER} ${QORVA_ABIDW}
                   ${QORVA_ABIDIFF})
endif()
