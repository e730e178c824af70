# qorva_c, qorva's C interface: a shared library of its own (libqorva_c.so.1,
# qorva_c.dll) that links qorva and exports only the C functions of
# include/qorva_c.h. Included from the top-level CMakeLists.txt once qorva is
# defined.
option(QORVA_BUILD_C "Build qorva_c, the C interface" ${QORVA_MASTER_PROJECT})
if(NOT QORVA_BUILD_C)
  return()
endif()

# The library is C++; its example host and its tests are C.
if(QORVA_BUILD_EXAMPLES OR QORVA_BUILD_TESTS OR QORVA_CHECK_BINARY)
  enable_language(C)
endif()

set(QORVA_C_SOURCES src/capi/qorva_c.cpp)

# What both builds of qorva_c share. The C++ standard stays private: hosts
# that use qorva_c may be C only.
function(qorva_configure_c_library target)
  target_compile_features(${target} PRIVATE cxx_std_17)
  set_target_properties(${target} PROPERTIES
    CXX_EXTENSIONS OFF
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  qorva_target_warnings(${target})
endfunction()

add_library(qorva_c SHARED ${QORVA_C_SOURCES})
add_library(qorva::qorva_c ALIAS qorva_c)
qorva_configure_c_library(qorva_c)
target_link_libraries(qorva_c PRIVATE qorva)
target_compile_definitions(qorva_c PRIVATE QORVA_C_BUILDING_DLL)
set_target_properties(qorva_c PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  PREFIX "")
if(WIN32)
  # qorva_c.dll, its import library libqorva_c.dll.a and, from the linker,
  # qorva_c.def with its exports, from which qorva_c.lib, the import library
  # for MSVC's linkers, is made (below, where the library installs). The
  # toolchain's runtime is linked in, as into qorva.dll, set up at load and
  # its exception arena freed at unload the same way.
  set_target_properties(qorva_c PROPERTIES RUNTIME_OUTPUT_NAME qorva_c ARCHIVE_OUTPUT_NAME qorva_c IMPORT_PREFIX lib)
  target_sources(qorva_c PRIVATE src/store/dll_detach.cpp)
  set(QORVA_C_LINKER_DEF ${CMAKE_CURRENT_BINARY_DIR}/qorva_c.exports.def)
  target_link_options(qorva_c PRIVATE -static -static-libgcc -static-libstdc++ "LINKER:--wrap=pthread_mutex_init"
                      "LINKER:--output-def,${QORVA_C_LINKER_DEF}")
  add_custom_command(TARGET qorva_c POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DIN=${QORVA_C_LINKER_DEF} -DOUT=$<TARGET_FILE_DIR:qorva_c>/qorva_c.def
            -P ${PROJECT_SOURCE_DIR}/cmake/qorva_c_def.cmake
    VERBATIM)
else()
  # Installed, libqorva_c.so finds libqorva.so.1 in its own directory,
  # where the two always lie: a host linked to it alone needs no search path
  # for qorva, neither at link time nor at run time.
  set_target_properties(qorva_c PROPERTIES PREFIX lib INSTALL_RPATH "$ORIGIN")
  set(QORVA_C_VERSION_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/qorva_c.map)
  target_link_options(qorva_c PRIVATE "LINKER:--version-script=${QORVA_C_VERSION_SCRIPT}" ${QORVA_NO_UNDEFINED})
  set_property(TARGET qorva_c APPEND PROPERTY LINK_DEPENDS ${QORVA_C_VERSION_SCRIPT})
endif()

if(WIN32 AND QORVA_BUILD_TESTS)
  # For the allocation-failure tests on Windows, where each DLL carries its
  # own operator new: the same sources over qorva_static.
  add_library(qorva_c_static STATIC ${QORVA_C_SOURCES})
  qorva_configure_c_library(qorva_c_static)
  target_compile_definitions(qorva_c_static PUBLIC QORVA_C_STATIC)
  target_link_libraries(qorva_c_static PUBLIC qorva_static)
endif()

if(QORVA_INSTALL)
  include(${PROJECT_SOURCE_DIR}/cmake/QorvaCInstall.cmake)
endif()
