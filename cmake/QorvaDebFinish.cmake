# Run by cpack after the DEB generator (CPACK_POST_BUILD_SCRIPTS), on every
# package it made, the -dbgsym ones too. What CPack 3.25 cannot write:
#   - no postinst or postrm: CPack writes both to call ldconfig, which dpkg's
#     ldconfig trigger (the runtime packages' triggers file) does instead;
#   - Multi-Arch: same, since every file that differs by architecture lies
#     under /usr/lib/<triplet>;
#   - Installed-Size as dpkg-gencontrol counts it: each regular file's size
#     in KiB rounded up, 1 for every other entry (CPack counts the library
#     again through its links);
#   - md5sums with the paths in the package (CPack writes the -dbgsym
#     packages' with the paths of its staging tree);
#   - in a -dbgsym package, /usr/share/doc/<package>-dbgsym as a link to
#     the library package's, which it depends on in the same version (the
#     copyright and changelog, as debhelper does it).
# The -dbgsym packages keep CPack's name, .ddeb; dpkg takes them as they are.
# The package is unpacked and made again with dpkg-deb, owned by root and
# dated SOURCE_DATE_EPOCH; a failure stops cpack with the package's name.
# A link to a directory is one entry, not followed (CMP0009).
cmake_policy(SET CMP0009 NEW)
find_program(QORVA_DPKG_DEB dpkg-deb REQUIRED)

function(qorva_deb_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${status}):\n${output}")
  endif()
endfunction()

function(qorva_deb_finish deb)
  get_filename_component(name ${deb} NAME)
  get_filename_component(dir ${deb} DIRECTORY)
  set(tree ${dir}/_qorva_deb_finish/${name})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${dir}/_qorva_deb_finish)
  qorva_deb_run(${QORVA_DPKG_DEB} --raw-extract ${deb} ${tree})

  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)

  file(STRINGS ${tree}/DEBIAN/control fields)
  list(FILTER fields INCLUDE REGEX "^Package: ")
  string(REGEX REPLACE "^Package: " "" package "${fields}")
  if(package MATCHES "^(.+)-dbgsym$")
    file(MAKE_DIRECTORY ${tree}/usr/share/doc)
    file(CREATE_LINK ${CMAKE_MATCH_1} ${tree}/usr/share/doc/${package} SYMBOLIC)
  endif()

  set(size 1)
  set(md5sums "")
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${tree} ${tree}/*)
  list(SORT entries)
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    if(IS_SYMLINK ${tree}/${entry} OR IS_DIRECTORY ${tree}/${entry})
      math(EXPR size "${size} + 1")
    else()
      file(SIZE ${tree}/${entry} bytes)
      math(EXPR size "${size} + (${bytes} + 1023) / 1024")
      file(MD5 ${tree}/${entry} md5)
      string(APPEND md5sums "${md5}  ${entry}\n")
    endif()
  endforeach()
  file(WRITE ${tree}/DEBIAN/md5sums "${md5sums}")

  # The control file as one string (a list of its lines would split at a
  # ';' in the description); a leading newline starts every field's line.
  file(READ ${tree}/DEBIAN/control control)
  set(control "\n${control}")
  string(REGEX REPLACE "\n(Installed-Size|Multi-Arch):[^\n]*" "" control "${control}")
  string(REGEX REPLACE "\nArchitecture: ([^\n]*)" "\nArchitecture: \\1\nMulti-Arch: same" control "${control}")
  string(STRIP "${control}" control)
  string(APPEND control "\nInstalled-Size: ${size}\n")
  file(WRITE ${tree}/DEBIAN/control "${control}")

  file(REMOVE ${deb})
  qorva_deb_run(${QORVA_DPKG_DEB} --root-owner-group -Zxz --build ${tree} ${deb})
  file(REMOVE_RECURSE ${dir}/_qorva_deb_finish)
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(deb MATCHES "\\.d?deb$")
    qorva_deb_finish(${deb})
  endif()
endforeach()
