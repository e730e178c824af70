# Run by cpack after the ZIP generator (CPACK_POST_BUILD_SCRIPTS): each zip
# it made, written again by normalize_zip.py so that it comes out the same
# on any machine. CPack dates the entries by SOURCE_DATE_EPOCH, but in the
# machine's time zone, and orders them as the file system lists the staging
# tree. With no SOURCE_DATE_EPOCH (no commit to date it by) it is left as
# CPack made it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  if(zip MATCHES "\\.zip$")
    find_program(QORVA_PYTHON3 python3 REQUIRED)
    execute_process(COMMAND ${QORVA_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/normalize_zip.py ${zip}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "normalize_zip.py ${zip} failed (${status})")
    endif()
  endif()
endforeach()
