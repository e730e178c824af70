# Install rules of qorva_c, in components of their own so that a package can
# take them or leave them by name:
#   qorva_c_runtime      libqorva_c.so.1 (and the file it links to); qorva_c.dll
#   qorva_c_development  qorva_c.h, libqorva_c.so, libqorva_c.dll.a, qorva_c.def
#                        (beside the DLL), qorva_c.lib (for MSVC's linkers),
#                        the CMake targets (qorva::qorva_c in qorva's package)
#                        and qorva_c.pc
# They need qorva's own files installed with them.
install(TARGETS qorva_c EXPORT qorva_cTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT qorva_c_runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT qorva_c_runtime NAMELINK_COMPONENT qorva_c_development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT qorva_c_development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/qorva_c.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT qorva_c_development)
if(WIN32)
  # qorva_c.lib, the import library that MSVC's and clang-cl's linkers take
  # (libqorva_c.dll.a is MinGW's), made from qorva_c.def as MSVC's
  # lib /def:qorva_c.def would make it, so that a host needs no MSVC to get
  # one. It names qorva_c.dll, as the .def's LIBRARY line does.
  find_program(QORVA_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
  set(QORVA_C_MSVC_IMPORT_LIB $<TARGET_FILE_DIR:qorva_c>/qorva_c.lib)
  add_custom_command(TARGET qorva_c POST_BUILD
    COMMAND ${QORVA_DLLTOOL} -m i386:x86-64 -d $<TARGET_FILE_DIR:qorva_c>/qorva_c.def -l ${QORVA_C_MSVC_IMPORT_LIB}
    VERBATIM)
  install(FILES $<TARGET_FILE_DIR:qorva_c>/qorva_c.def DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT qorva_c_development)
  install(FILES ${QORVA_C_MSVC_IMPORT_LIB} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT qorva_c_development)
endif()

# qorvaConfig.cmake includes these targets where they are installed.
install(EXPORT qorva_cTargets NAMESPACE qorva:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qorva
  COMPONENT qorva_c_development)

# Relocatable like qorva.pc; on Windows the import library by its path, for
# consumers that link with -static.
file(RELATIVE_PATH QORVA_C_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QORVA_C_PC_TO_PREFIX "${QORVA_C_PC_TO_PREFIX}")
set(QORVA_C_PC_PREFIX "\${pcfiledir}/${QORVA_C_PC_TO_PREFIX}")
if(QORVA_DEBIAN_PACKAGES)
  # In the packages the prefix is /usr, by name: pkg-config then leaves out
  # -I/usr/include and -L/usr/lib/<triplet>, the compiler's own directories.
  set(QORVA_C_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
endif()
if(WIN32)
  set(QORVA_C_PC_LIBS "\${libdir}/libqorva_c.dll.a")
else()
  set(QORVA_C_PC_LIBS "-L\${libdir} -lqorva_c")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/qorva_c.pc.in ${PROJECT_BINARY_DIR}/qorva_c.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qorva_c.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT qorva_c_development)
