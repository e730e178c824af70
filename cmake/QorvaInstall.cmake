# Install rules: header, library, CMake package and pkg-config file, in two
# components, qorva_runtime (the shared library) and qorva_development (the
# rest), along which the Debian packages split.
#
# The rules exist in every build, so that qorva's targets are always in an
# export set, qorvaTargets: a parent project can then install(EXPORT) and
# export() targets of its own that link qorva::qorva. Without QORVA_INSTALL
# they are left out of the parent's install (EXCLUDE_FROM_ALL), and install
# only when a component is asked for by name.
include(CMakePackageConfigHelpers)

if(QORVA_INSTALL)
  set(qorva_excluded)
else()
  set(qorva_excluded EXCLUDE_FROM_ALL)
endif()

install(TARGETS qorva EXPORT qorvaTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT qorva_runtime ${qorva_excluded}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT qorva_runtime NAMELINK_COMPONENT qorva_development
          ${qorva_excluded}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT qorva_development ${qorva_excluded}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/qorva.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT qorva_development ${qorva_excluded})

set(QORVA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qorva)
install(EXPORT qorvaTargets NAMESPACE qorva:: DESTINATION ${QORVA_CMAKE_DIR} COMPONENT qorva_development
        ${qorva_excluded})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qorvaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qorvaConfig.cmake INSTALL_DESTINATION ${QORVA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qorvaConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qorvaConfig.cmake ${PROJECT_BINARY_DIR}/qorvaConfigVersion.cmake
  DESTINATION ${QORVA_CMAKE_DIR} COMPONENT qorva_development ${qorva_excluded})

# The same package in the build tree: qorva_DIR may name this build tree, and
# a parent's export() of targets that link qorva::qorva finds qorva here.
# qorvaConfig.cmake includes the targets file beside it, which works in both
# places.
export(EXPORT qorvaTargets NAMESPACE qorva:: FILE ${PROJECT_BINARY_DIR}/qorvaTargets.cmake)

# Relocatable: the prefix is found from where the .pc file lies, except in
# the Debian packages.
file(RELATIVE_PATH QORVA_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" QORVA_PC_TO_PREFIX "${QORVA_PC_TO_PREFIX}")
set(QORVA_PC_PREFIX "\${pcfiledir}/${QORVA_PC_TO_PREFIX}")
if(QORVA_DEBIAN_PACKAGES)
  # In the packages the prefix is /usr, by name: pkg-config then leaves out
  # -I/usr/include and -L/usr/lib/<triplet>, the compiler's own directories.
  set(QORVA_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
endif()
# On Windows the import library by its path: a consumer that links with
# -static (the toolchain's runtime linked in) would not find it with -lqorva.
if(WIN32)
  set(QORVA_PC_LIBS "\${libdir}/libqorva.dll.a")
else()
  set(QORVA_PC_LIBS "-L\${libdir} -lqorva")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/qorva.pc.in ${PROJECT_BINARY_DIR}/qorva.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qorva.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT qorva_development ${qorva_excluded})
