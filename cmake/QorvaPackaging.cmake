# The release packages, made by CPack from the install rules:
#   Linux:   cpack -G DEB  gives libqorva1 (the shared library) and libqorva-dev
#            (header, .so link, CMake package, .pc), the same for qorva_c, and
#            a -dbgsym package of each library's debug info; lay the install
#            out for them with QORVA_DEBIAN_PACKAGES=ON and
#            CMAKE_INSTALL_PREFIX=/usr
#   Windows: cpack -G ZIP  gives qorva-X.Y.Z-win64.zip, everything in one tree
#   sources: the target qorva_source_archive gives qorva-X.Y.Z.tar.gz, git
#            archive of the commit checked out (not CPack's source package)
# scripts/package.sh runs them all through the package presets.
#
# Every archive is dated SOURCE_DATE_EPOCH, the commit's time unless the
# environment sets it (QorvaCPackProject.cmake, read by cpack), so that the
# same commit gives the same bytes.

set(CPACK_PACKAGE_NAME qorva)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The qorva authors")
set(CPACK_PACKAGE_CONTACT "qorva maintainers <qorva-maintainers@example.org>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
find_package(Git)
configure_file(${PROJECT_SOURCE_DIR}/cmake/QorvaCPackProject.cmake.in ${PROJECT_BINARY_DIR}/QorvaCPackProject.cmake
               @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/QorvaCPackProject.cmake)
# A zip comes out in the same bytes on any machine (QorvaZipFinish.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/QorvaZipFinish.cmake)

# The source archive holds exactly what the commit checked out holds: what
# the work tree changes or adds is not in it. Written under another name
# first, so that a failed run leaves no archive. Needs a git work tree.
set(QORVA_SOURCE_ARCHIVE ${PROJECT_BINARY_DIR}/qorva-${PROJECT_VERSION}.tar.gz)
add_custom_target(qorva_source_archive
  COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} archive --format=tar.gz --prefix=qorva-${PROJECT_VERSION}/
          -o ${QORVA_SOURCE_ARCHIVE}.part HEAD
  COMMAND ${CMAKE_COMMAND} -E rename ${QORVA_SOURCE_ARCHIVE}.part ${QORVA_SOURCE_ARCHIVE}
  COMMENT "git archive of HEAD: qorva-${PROJECT_VERSION}.tar.gz"
  VERBATIM)
# CPack's own source package (package_source, qorva-X.Y.Z-Source.tar.gz) is
# not released; it copies the work tree, so the build output stays out.
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" qorva_source_regex "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES
  "^${qorva_source_regex}/\\.git(/|$)"
  "^${qorva_source_regex}/build/"
  "^${qorva_source_regex}/out/"
  "^${qorva_source_regex}/\\.cache/")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME qorva-${PROJECT_VERSION}-win64)
  # At the root of the tree: the license, and how to build against it.
  configure_file(${PROJECT_SOURCE_DIR}/cmake/README-windows.txt.in ${PROJECT_BINARY_DIR}/README-windows.txt @ONLY)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT qorva_development)
  install(FILES ${PROJECT_BINARY_DIR}/README-windows.txt DESTINATION . RENAME README.txt COMPONENT qorva_development)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL qorva_runtime qorva_development)
  set(QORVA_DEB_COMPONENTS RUNTIME DEVELOPMENT)
  # Each package's synopsis is the first line of its component's description;
  # CPackDeb would put a summary line before it.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(QORVA_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The runtime package is named after the SONAME (libqorva.so.1), as Debian
  # names shared library packages; its dependencies come from the binary.
  set(QORVA_DEB_RUNTIME libqorva${PROJECT_VERSION_MAJOR})
  set(QORVA_DEB_DEVELOPMENT libqorva-dev)
  set(CPACK_DEBIAN_QORVA_RUNTIME_PACKAGE_NAME ${QORVA_DEB_RUNTIME})
  set(CPACK_DEBIAN_QORVA_RUNTIME_PACKAGE_SECTION libs)
  # Depends of every package comes from dpkg-shlibdeps, from the binaries.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The shlibs file tells packages built against libqorva.so.1 to depend on
  # this version or a later one.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # Each library's debug info goes to a package of its own,
  # <package>-dbgsym, found by build id under /usr/lib/debug; the library is
  # stripped in its package (so CPack must not strip first). The binaries
  # carry it when built with -g (the package preset).
  set(CPACK_STRIP_FILES OFF)
  set(CPACK_DEBIAN_QORVA_RUNTIME_DEBUGINFO_PACKAGE ON)
  # The loader's cache is updated by dpkg's ldconfig trigger alone: the
  # finishing script (QorvaDebFinish.cmake) removes the postinst and postrm
  # that CPack writes to call ldconfig, adds Multi-Arch and sets
  # Installed-Size from the files (CPack 3.25 can do neither).
  file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_QORVA_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)
  list(APPEND CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/QorvaDebFinish.cmake)
  # The paragraph every package's description starts with.
  set(QORVA_DEB_ABOUT "qorva keeps, for a whole host process, one record of product information:
three texts and an ordered set of unique key/value pairs, which it renders as
one line of text.")
  set(CPACK_COMPONENT_QORVA_RUNTIME_DESCRIPTION
      "one process-wide record of product information (shared library)
${QORVA_DEB_ABOUT}
.
This package contains the shared library.")
  set(CPACK_DEBIAN_QORVA_DEVELOPMENT_PACKAGE_NAME ${QORVA_DEB_DEVELOPMENT})
  set(CPACK_DEBIAN_QORVA_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_QORVA_DEVELOPMENT_PACKAGE_DEPENDS
      "${QORVA_DEB_RUNTIME} (= ${QORVA_DEB_VERSION})")
  set(CPACK_COMPONENT_QORVA_DEVELOPMENT_DESCRIPTION
      "one process-wide record of product information (development files)
${QORVA_DEB_ABOUT}
.
This package contains the C++17 header, the CMake package (find_package(qorva),
target qorva::qorva) and the pkg-config file.")

  if(TARGET qorva_c)
    # qorva_c in packages of its own, named after its SONAME as well
    # (libqorva_c.so.1; Debian's package names take no '_').
    list(APPEND CPACK_COMPONENTS_ALL qorva_c_runtime qorva_c_development)
    list(APPEND QORVA_DEB_COMPONENTS C_RUNTIME C_DEVELOPMENT)
    set(QORVA_DEB_C_RUNTIME libqorva-c${PROJECT_VERSION_MAJOR})
    set(QORVA_DEB_C_DEVELOPMENT libqorva-c-dev)
    set(CPACK_DEBIAN_QORVA_C_RUNTIME_PACKAGE_NAME ${QORVA_DEB_C_RUNTIME})
    set(CPACK_DEBIAN_QORVA_C_RUNTIME_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_QORVA_C_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)
    set(CPACK_DEBIAN_QORVA_C_RUNTIME_DEBUGINFO_PACKAGE ON)
    # dpkg-shlibdeps finds libqorva.so.1 in the build tree, but no package
    # owns it there, so it names the system's libraries only: the one on
    # libqorva1, built from the same sources, is this exact version.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
    set(CPACK_DEBIAN_QORVA_C_RUNTIME_PACKAGE_DEPENDS "${QORVA_DEB_RUNTIME} (= ${QORVA_DEB_VERSION})")
    set(CPACK_COMPONENT_QORVA_C_RUNTIME_DESCRIPTION
        "C interface to qorva's record of product information (shared library)
${QORVA_DEB_ABOUT} qorva_c gives the same model to C and to other languages'
foreign-function interfaces, with status codes and caller-owned buffers.
.
This package contains the shared library.")
    set(CPACK_DEBIAN_QORVA_C_DEVELOPMENT_PACKAGE_NAME ${QORVA_DEB_C_DEVELOPMENT})
    set(CPACK_DEBIAN_QORVA_C_DEVELOPMENT_PACKAGE_SECTION libdevel)
    set(CPACK_DEBIAN_QORVA_C_DEVELOPMENT_PACKAGE_DEPENDS
        "${QORVA_DEB_C_RUNTIME} (= ${QORVA_DEB_VERSION}), ${QORVA_DEB_DEVELOPMENT} (= ${QORVA_DEB_VERSION})")
    set(CPACK_COMPONENT_QORVA_C_DEVELOPMENT_DESCRIPTION
        "C interface to qorva's record of product information (development files)
${QORVA_DEB_ABOUT} qorva_c gives the same model to C and to other languages'
foreign-function interfaces, with status codes and caller-owned buffers.
.
This package contains the C99 header, the CMake targets (qorva::qorva_c in
find_package(qorva)) and the pkg-config file.")
  endif()

  if(QORVA_DEBIAN_PACKAGES)
    # What Debian asks of every package: its copyright file and its Debian
    # changelog, compressed, in /usr/share/doc/<package>/. The changelog's
    # one entry is dated as the release is in CHANGELOG.md.
    file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md qorva_release REGEX "^## \\[${PROJECT_VERSION}\\] - ")
    string(REGEX REPLACE "^.* - " "" qorva_release_date "${qorva_release}")
    execute_process(COMMAND date -u -R -d "${qorva_release_date}" OUTPUT_VARIABLE qorva_release_date
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    find_program(QORVA_GZIP gzip REQUIRED)
    foreach(component ${QORVA_DEB_COMPONENTS})
      set(package ${QORVA_DEB_${component}})
      set(dir ${PROJECT_BINARY_DIR}/debian/${package})
      file(WRITE ${dir}/changelog.Debian
           "qorva (${QORVA_DEB_VERSION}) stable; urgency=medium\n\n"
           "  * Release ${PROJECT_VERSION}: see CHANGELOG.md in qorva-${PROJECT_VERSION}.tar.gz.\n\n"
           " -- ${CPACK_PACKAGE_CONTACT}  ${qorva_release_date}\n")
      execute_process(COMMAND ${QORVA_GZIP} -9nf ${dir}/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
      string(TOLOWER ${component} component)
      install(FILES ${dir}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
              COMPONENT qorva_${component})
      install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}
              RENAME copyright COMPONENT qorva_${component})
    endforeach()
  endif()
endif()

include(CPack)
