# The checks of the shipped qorva_c, which need no GoogleTest: its export
# list (and on Windows the .def file beside the DLL), the C test, the
# out-of-memory host and the ctypes test against the shipped libraries, and
# the installed package used from C.
if(NOT TARGET qorva_c)
  return()
endif()

if(Python3_FOUND)
  # As qorva's: on the build host, by a plain path.
  if(WIN32)
    set(qorva_c_export_check_args pe $<TARGET_FILE:qorva_c> ${CMAKE_CURRENT_LIST_DIR}/exports.txt x86_64-w64-mingw32-)
  else()
    set(qorva_c_export_check_args elf $<TARGET_FILE:qorva_c> ${CMAKE_CURRENT_LIST_DIR}/exports.txt)
  endif()
  add_test(NAME qorva_c_exports COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/store/check_exports.py
                                        ${qorva_c_export_check_args})
  if(WIN32)
    set(qorva_c_def_check_args $<TARGET_FILE_DIR:qorva_c>/qorva_c.def ${CMAKE_CURRENT_LIST_DIR}/exports.txt)
    add_test(NAME qorva_c_def COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_def.py
                                      ${qorva_c_def_check_args})
    add_test(NAME qorva_c_def_check_fails COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_def_test.py
                                                  ${qorva_c_def_check_args})
  endif()
endif()

# The header and the library from C99, strictly: the header must compile
# without a warning wherever a C host includes it, so warnings are errors
# here in every build.
add_executable(qorva_c_api_test ${CMAKE_CURRENT_LIST_DIR}/c_api_test.c)
target_link_libraries(qorva_c_api_test PRIVATE qorva::qorva_c)
set_target_properties(qorva_c_api_test PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(qorva_c_api_test PRIVATE -Wall -Wextra -pedantic -Werror)
if(WIN32)
  target_link_options(qorva_c_api_test PRIVATE -static)
endif()
add_test(NAME qorva_c_api_test COMMAND qorva_c_api_test)
# Under Wine only its last line shows that it ran to its end (cmake/wine_run.sh).
set_tests_properties(qorva_c_api_test PROPERTIES ENVIRONMENT "QORVA_LAST_LINE=[0-9]+ checks passed")

# Wide texts at 2^31 units or bytes through the shipped qorva_c: up to 4 GiB
# at a time, so alone. Judged by its own last line, which a process that
# dies before it never prints (under Wine such a death may exit with 0).
add_executable(qorva_c_large_test ${CMAKE_CURRENT_LIST_DIR}/c_api_large_test.c)
target_link_libraries(qorva_c_large_test PRIVATE qorva::qorva_c)
set_target_properties(qorva_c_large_test PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(qorva_c_large_test PRIVATE -Wall -Wextra -pedantic -Werror)
if(WIN32)
  target_link_options(qorva_c_large_test PRIVATE -static)
endif()
add_test(NAME qorva_c_large_test COMMAND qorva_c_large_test)
set_tests_properties(qorva_c_large_test PROPERTIES RUN_SERIAL ON SKIP_REGULAR_EXPRESSION "skipped:"
                                                   ENVIRONMENT "QORVA_LAST_LINE=[0-9]+ checks passed")

# Memory that runs out for good, on the shipped libraries: a host linked to
# them as any host is, with every allocation they ask for failing from the
# N-th on (their allocation imports on Windows, the process's malloc on
# Linux). A sanitizer's allocator would be in the way.
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  add_executable(qorva_out_of_memory_host ${CMAKE_CURRENT_LIST_DIR}/out_of_memory_host.cpp)
  find_package(Threads REQUIRED)
  target_link_libraries(qorva_out_of_memory_host PRIVATE qorva::qorva qorva::qorva_c Threads::Threads)
  target_compile_features(qorva_out_of_memory_host PRIVATE cxx_std_17)
  if(WIN32)
    target_link_options(qorva_out_of_memory_host PRIVATE -static)
  else()
    # The libraries' calls to malloc bind to the host's.
    set_target_properties(qorva_out_of_memory_host PROPERTIES ENABLE_EXPORTS ON)
  endif()
  qorva_target_warnings(qorva_out_of_memory_host)
  add_test(NAME qorva_out_of_memory COMMAND qorva_out_of_memory_host)
  # Under Wine a host that dies may end with status 0, but never prints its
  # last line (cmake/wine_run.sh).
  set_tests_properties(qorva_out_of_memory PROPERTIES ENVIRONMENT "QORVA_LAST_LINE=all [0-9]+ sweeps done")
endif()

# An MSVC host, which no MSVC can build here: clang-cl and lld-link build
# one against this build as it installs, with its lib/qorva_c.lib.
if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR AND QORVA_INSTALL)
  find_program(QORVA_CLANG_CL NAMES clang-cl clang-cl-14)
  find_program(QORVA_LLD_LINK NAMES lld-link lld-link-14)
  if(QORVA_CLANG_CL AND QORVA_LLD_LINK)
    add_test(NAME qorva_c_msvc_host
             COMMAND ${CMAKE_COMMAND} -DCLANG_CL=${QORVA_CLANG_CL} -DLLD_LINK=${QORVA_LLD_LINK}
                     -DDLLTOOL=${QORVA_DLLTOOL} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                     -DSOURCE=${CMAKE_CURRENT_LIST_DIR}/msvc_host.c -DBUILD_DIR=${PROJECT_BINARY_DIR}
                     -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/msvc_host -DVERSION=${PROJECT_VERSION}
                     -P ${CMAKE_CURRENT_LIST_DIR}/msvc_host.cmake)
  else()
    message(STATUS "qorva_c_msvc_host left out: it needs clang-cl and lld-link")
  endif()
endif()

# Python loads the shared library itself. A sanitized library needs its
# runtime loaded first, which the interpreter is not built with, so
# sanitized builds leave this test to the others.
if(Python3_FOUND AND NOT WIN32 AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  add_test(NAME qorva_c_ctypes COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/c_api_ctypes_test.py
                                       $<TARGET_FILE:qorva_c>)
endif()

# A C program using the installed qorva_c, through find_package and through
# pkg-config, as the README shows.
find_program(QORVA_BASH bash)
if(QORVA_INSTALL AND QORVA_BASH)
  # The emulator may be a command with arguments: one line of words in the
  # environment, as the script splits it. A Wine prefix of the build's own,
  # where there is one, is handed on to the consumer's build.
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " qorva_c_emulator)
  foreach(way find_package pkg-config)
    add_test(NAME qorva_c_package_${way}
             COMMAND ${QORVA_BASH} ${CMAKE_CURRENT_LIST_DIR}/check_c_package.sh ${way} ${PROJECT_BINARY_DIR}
                     ${PROJECT_SOURCE_DIR})
    set_tests_properties(qorva_c_package_${way} PROPERTIES
      ENVIRONMENT "CC=${CMAKE_C_COMPILER};CFLAGS=${CMAKE_C_FLAGS};LDFLAGS=${CMAKE_EXE_LINKER_FLAGS};QORVA_LIBDIR=${CMAKE_INSTALL_LIBDIR};QORVA_DEBIAN_PACKAGES=${QORVA_DEBIAN_PACKAGES};QORVA_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE};QORVA_EMULATOR=${qorva_c_emulator};QORVA_WINEPREFIX=${QORVA_WINEPREFIX}")
  endforeach()
endif()
