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
