# The version macros of the public header against the project's version.
# -DHEADER=include/qorva.h -DVERSION=MAJOR.MINOR.PATCH
file(READ ${HEADER} header)
string(REPLACE "." ";" parts "${VERSION}")
foreach(part MAJOR MINOR PATCH)
  list(POP_FRONT parts expected)
  if(NOT header MATCHES "\n#define QORVA_VERSION_${part} ([0-9]+)\n")
    message(FATAL_ERROR "${HEADER} defines no QORVA_VERSION_${part}")
  elseif(NOT CMAKE_MATCH_1 STREQUAL expected)
    message(FATAL_ERROR "QORVA_VERSION_${part} is ${CMAKE_MATCH_1} in ${HEADER}, the project's version is ${VERSION}")
  endif()
endforeach()
