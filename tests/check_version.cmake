# The version macros of the public headers (qorva.h's QORVA_VERSION_*, and
# qorva_c.h's QORVA_C_VERSION_* where C_HEADER is given) and the newest
# released section of the changelog against the project's version.
# -DHEADER=include/qorva.h [-DC_HEADER=include/qorva_c.h] -DCHANGELOG=CHANGELOG.md
# -DVERSION=MAJOR.MINOR.PATCH
function(check_header path prefix)
  file(READ ${path} header)
  string(REPLACE "." ";" parts "${VERSION}")
  foreach(part MAJOR MINOR PATCH)
    list(POP_FRONT parts expected)
    if(NOT header MATCHES "\n#define ${prefix}${part} ([0-9]+)\n")
      message(FATAL_ERROR "${path} defines no ${prefix}${part}")
    elseif(NOT CMAKE_MATCH_1 STREQUAL expected)
      message(FATAL_ERROR "${prefix}${part} is ${CMAKE_MATCH_1} in ${path}, the project's version is ${VERSION}")
    endif()
  endforeach()
endfunction()
check_header(${HEADER} QORVA_VERSION_)
if(DEFINED C_HEADER)
  check_header(${C_HEADER} QORVA_C_VERSION_)
endif()

# The newest release is the first "## [X.Y.Z] - YYYY-MM-DD" heading; an
# "## [Unreleased]" heading may stand above it.
file(STRINGS ${CHANGELOG} releases REGEX "^## \\[[0-9]")
if(NOT releases)
  message(FATAL_ERROR "${CHANGELOG} has no release heading (## [X.Y.Z] - YYYY-MM-DD)")
endif()
list(GET releases 0 newest)
if(NOT newest MATCHES "^## \\[([0-9]+\\.[0-9]+\\.[0-9]+)\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  message(FATAL_ERROR "${CHANGELOG}: the newest release heading \"${newest}\" is not \"## [X.Y.Z] - YYYY-MM-DD\"")
elseif(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG}: the newest release is ${CMAKE_MATCH_1}, the project's version is ${VERSION}")
endif()
