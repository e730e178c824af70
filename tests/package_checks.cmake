# The release packages that cpack made in this build tree (the package
# workflow presets run cpack before these tests): what is in them, and
# projects that use them as their users would.
find_program(QORVA_BASH bash REQUIRED)
set(package_dir ${PROJECT_BINARY_DIR})
set(scripts ${CMAKE_CURRENT_SOURCE_DIR}/package)
if(WIN32)
  # The zip, unpacked: its files, the DLL's exports, and a consumer built
  # with the toolchain and run under the emulator.
  add_test(NAME qorva_package_zip
           COMMAND ${QORVA_BASH} ${scripts}/check_zip.sh ${package_dir}/qorva-${PROJECT_VERSION}-win64.zip
                   ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
  # The emulator is a command line of words (the Wine wrapper, the prefix,
  # wine): one word of the environment list. clang-cl and lld-link build the
  # MSVC host (llvm-dlltool made qorva_c.lib).
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " zip_emulator)
  find_program(QORVA_CLANG_CL NAMES clang-cl clang-cl-14)
  find_program(QORVA_LLD_LINK NAMES lld-link lld-link-14)
  set(zip_environment QORVA_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} QORVA_EMULATOR=${zip_emulator}
      CXX=${CMAKE_CXX_COMPILER} CC=${CMAKE_C_COMPILER} PYTHON=${Python3_EXECUTABLE})
  if(QORVA_CLANG_CL AND QORVA_LLD_LINK AND QORVA_DLLTOOL)
    list(APPEND zip_environment CLANG_CL=${QORVA_CLANG_CL} LLD_LINK=${QORVA_LLD_LINK} DLLTOOL=${QORVA_DLLTOOL})
  endif()
  set_tests_properties(qorva_package_zip PROPERTIES ENVIRONMENT "${zip_environment}")
else()
  add_test(NAME qorva_package_source_archive
           COMMAND ${QORVA_BASH} ${scripts}/check_source_archive.sh ${package_dir}/qorva-${PROJECT_VERSION}.tar.gz
                   ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
  add_test(NAME qorva_package_deb_lintian
           COMMAND ${QORVA_BASH} ${scripts}/check_lintian.sh ${package_dir} ${QORVA_DEB_VERSION})
  # dpkg -i changes the machine: nothing else runs meanwhile.
  add_test(NAME qorva_package_deb_install
           COMMAND ${QORVA_BASH} ${scripts}/check_debs.sh ${package_dir} ${PROJECT_SOURCE_DIR} ${QORVA_DEB_VERSION})
  set_tests_properties(qorva_package_deb_install PROPERTIES RUN_SERIAL ON SKIP_RETURN_CODE 77)
endif()
