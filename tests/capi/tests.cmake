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
  # Passes on exit status 0 and the host's last line together: a host that
  # dies under Wine may end with status 0, and never prints that line.
  add_test(NAME qorva_out_of_memory
           COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                   -DPROGRAM=$<TARGET_FILE:qorva_out_of_memory_host> "-DLAST_LINE=all [0-9]+ sweeps done"
                   -P ${CMAKE_CURRENT_LIST_DIR}/run_to_last_line.cmake)
endif()
