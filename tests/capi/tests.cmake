# qorva_c's tests that need GoogleTest and the counting allocator.
if(NOT TARGET qorva_c)
  return()
endif()

# The allocation-failure sweep over the C functions; one process, in order.
# As for qorva's own tests: on Linux over the shipped libraries, whose
# allocations go through the test's operator new; on Windows, where each
# DLL carries its own, over the same sources linked statically.
add_executable(qorva_c_sweep ${CMAKE_CURRENT_LIST_DIR}/c_api_sweep_test.cpp)
if(WIN32)
  target_link_libraries(qorva_c_sweep PRIVATE qorva_c_static qorva_test_support)
else()
  target_link_libraries(qorva_c_sweep PRIVATE qorva::qorva_c qorva_test_support)
endif()
qorva_target_warnings(qorva_c_sweep)
add_test(NAME qorva_c_sweep COMMAND qorva_c_sweep)

# Windows converts with the system's converter, whose counts are ints: texts
# at that limit and one past it, both ways, through the C functions and the
# C++ entries. The limit is lowered in a build of the library's sources made
# for this test alone, so that the texts at it are short; a test of the
# shipped DLLs at the real limit is qorva_c_large_test.
if(WIN32)
  set(limit_sources ${QORVA_SOURCES} ${QORVA_C_SOURCES})
  list(TRANSFORM limit_sources PREPEND ${PROJECT_SOURCE_DIR}/)
  add_library(qorva_c_small_limit_static STATIC ${limit_sources})
  target_compile_features(qorva_c_small_limit_static PUBLIC cxx_std_17)
  target_include_directories(qorva_c_small_limit_static PUBLIC ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(qorva_c_small_limit_static PUBLIC QORVA_STATIC QORVA_C_STATIC
                             QORVA_CONVERTER_MAX_COUNT=64)
  qorva_target_warnings(qorva_c_small_limit_static)
  add_executable(qorva_c_converter_limit ${CMAKE_CURRENT_LIST_DIR}/c_api_converter_limit_test.cpp)
  target_link_libraries(qorva_c_converter_limit PRIVATE qorva_c_small_limit_static qorva_test_support)
  qorva_target_warnings(qorva_c_converter_limit)
  add_test(NAME qorva_c_converter_limit COMMAND qorva_c_converter_limit)
endif()
