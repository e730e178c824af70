# Builds tests/capi/msvc_host.c as an MSVC host would be built, against
# qorva_c as it ships (the tree cmake --install makes, which the zip holds),
# and runs it under the emulator: compiled by clang-cl for the MSVC ABI,
# linked by lld-link with the shipped lib/qorva_c.lib and nothing of MinGW's,
# then run beside the shipped bin/qorva_c.dll and bin/qorva.dll. Checks its
# exit status and its output.
# The tree: -DPREFIX (one already there, the zip unpacked) or -DBUILD_DIR
# (installed from that build into WORK_DIR/prefix first).
# -DCLANG_CL, -DLLD_LINK, -DDLLTOOL (for kernel32's import library only),
# -DEMULATOR, -DSOURCE, -DWORK_DIR, -DVERSION (the project's, which the
# library must report)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/kernel32.def "LIBRARY kernel32.dll\nEXPORTS\n    GetStdHandle\n    WriteFile\n    ExitProcess\n")

function(step)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}: status ${status}\n${out}")
  endif()
endfunction()

if(NOT PREFIX)
  set(PREFIX ${WORK_DIR}/prefix)
  step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
endif()
foreach(file include/qorva_c.h lib/qorva_c.lib bin/qorva_c.dll bin/qorva.dll)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "${PREFIX} has no ${file}")
  endif()
endforeach()
file(COPY ${PREFIX}/bin/qorva_c.dll ${PREFIX}/bin/qorva.dll DESTINATION ${WORK_DIR})

# No Windows SDK is installed here: the three kernel32 functions the host
# calls get an import library of their own.
step(${DLLTOOL} -m i386:x86-64 -d kernel32.def -l kernel32.lib)
# "--": clang-cl would take a path that begins with / for an option.
step(${CLANG_CL} --target=x86_64-pc-windows-msvc /nologo /c /W4 /WX /Zl /GS- /I${PREFIX}/include /Fohost.obj --
     ${SOURCE})
step(${LLD_LINK} /nologo host.obj ${PREFIX}/lib/qorva_c.lib kernel32.lib /entry:host_start /subsystem:console
     /nodefaultlib /out:msvc_host.exe)

# Its output is checked whole below (see cmake/wine_run.sh).
set(ENV{QORVA_OUTPUT_CHECKED} 1)
execute_process(COMMAND ${EMULATOR} msvc_host.exe WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status
                OUTPUT_VARIABLE out)
string(HEX "${out}" out_hex)
# MSVC host\nHostMeta{msvc::1,é::😀,}\n, then the version and a status text
string(HEX "${VERSION}\na bad argument\n" expected_tail)
set(expected_hex 4d53564320686f73740a486f73744d6574617b6d7376633a3a312cc3a93a3af09f98802c7d0a${expected_tail})
if(NOT status EQUAL 0 OR NOT out_hex STREQUAL expected_hex)
  message(FATAL_ERROR "msvc_host.exe: status ${status}, output\n[${out}]\n${out_hex}\nexpected\n${expected_hex}")
endif()
message(STATUS "msvc_host.exe printed:\n${out}")
