# Install rules: header, library, CMake package and pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS qorva EXPORT qorvaTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/qorva.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(QORVA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qorva)
install(EXPORT qorvaTargets NAMESPACE qorva:: DESTINATION ${QORVA_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qorvaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qorvaConfig.cmake INSTALL_DESTINATION ${QORVA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qorvaConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qorvaConfig.cmake ${PROJECT_BINARY_DIR}/qorvaConfigVersion.cmake
  DESTINATION ${QORVA_CMAKE_DIR})

# Relocatable: the prefix is found from where the .pc file lies.
file(RELATIVE_PATH QORVA_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QORVA_PC_TO_PREFIX "${QORVA_PC_TO_PREFIX}")
# On Windows the import library by its path: a consumer that links with
# -static (the toolchain's runtime linked in) would not find it with -lqorva.
if(WIN32)
  set(QORVA_PC_LIBS "\${libdir}/libqorva.dll.a")
else()
  set(QORVA_PC_LIBS "-L\${libdir} -lqorva")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/qorva.pc.in ${PROJECT_BINARY_DIR}/qorva.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qorva.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
