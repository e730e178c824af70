# The export list of the built binary against the checked-in list, and the
# check itself against a doctored list. Both run on the build host: a plain
# path, not the imported Python3::Interpreter, to which a cross build would
# prepend its emulator (Wine, which loses the exit status of a host program).
if(Python3_FOUND)
  if(WIN32)
    set(qorva_export_check_args pe $<TARGET_FILE:qorva> ${CMAKE_CURRENT_SOURCE_DIR}/store/exports.txt
                                x86_64-w64-mingw32-)
  else()
    set(qorva_export_check_args elf $<TARGET_FILE:qorva> ${CMAKE_CURRENT_SOURCE_DIR}/store/exports.txt)
  endif()
  add_test(NAME qorva_exports COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/store/check_exports.py
                                      ${qorva_export_check_args})
  add_test(NAME qorva_exports_check_fails
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/store/check_exports_test.py
                   ${qorva_export_check_args})
endif()

add_test(NAME qorva_version
         COMMAND ${CMAKE_COMMAND} -DHEADER=${PROJECT_SOURCE_DIR}/include/qorva.h
                 -DC_HEADER=${PROJECT_SOURCE_DIR}/include/qorva_c.h
                 -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DVERSION=${PROJECT_VERSION}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/check_version.cmake)

# Other projects using qorva, the ways the README describes: the installed
# package (CMake or pkg-config, installed from this tree into a temporary
# prefix), and qorva's sources as a subproject (add_subdirectory, FetchContent),
# which build the library again in a tree of their own.
find_program(QORVA_BASH bash)
if(NOT QORVA_BASH)
  return()
endif()
set(qorva_ways)
if(QORVA_INSTALL)
  list(APPEND qorva_ways find_package pkg-config)
endif()
# The subproject builds test CMake logic, not code: once a platform, in a
# Debug build without sanitizers, is enough.
if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  list(APPEND qorva_ways add_subdirectory FetchContent export)
endif()
# The emulator is a command with arguments: one line of words in the
# environment, as the script splits it. Consumers configured with the
# toolchain file use this build's Wine prefix, so that every program of the
# run talks to one Wine server.
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " qorva_emulator)
foreach(way IN LISTS qorva_ways)
  add_test(NAME qorva_package_${way}
           COMMAND ${QORVA_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/package/check_package.sh ${way} ${PROJECT_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR})
  set_tests_properties(qorva_package_${way} PROPERTIES
    ENVIRONMENT "CXX=${CMAKE_CXX_COMPILER};CXXFLAGS=${CMAKE_CXX_FLAGS};LDFLAGS=${CMAKE_EXE_LINKER_FLAGS};QORVA_LIBDIR=${CMAKE_INSTALL_LIBDIR};QORVA_DEBIAN_PACKAGES=${QORVA_DEBIAN_PACKAGES};QORVA_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE};QORVA_EMULATOR=${qorva_emulator};QORVA_WINEPREFIX=${QORVA_WINEPREFIX}")
endforeach()
