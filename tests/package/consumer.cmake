# The consumer program, however qorva::qorva came to be defined.
add_executable(consumer ${CMAKE_CURRENT_LIST_DIR}/consumer/main.cpp)
target_link_libraries(consumer PRIVATE qorva::qorva)
if(WIN32)
  # The toolchain's runtime (libgcc, libstdc++, winpthread) linked in, so the
  # .exe needs no DLL but qorva.dll, which is copied beside it.
  target_link_options(consumer PRIVATE -static)
  add_custom_command(TARGET consumer POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_RUNTIME_DLLS:consumer> $<TARGET_FILE_DIR:consumer>
    COMMAND_EXPAND_LISTS)
endif()
