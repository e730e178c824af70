# The version macros of the public header and the newest released section of
# the changelog against the project's version.
# -DHEADER=include/qorva.h -DCHANGELOG=CHANGELOG.md -DVERSION=MAJOR.MINOR.PATCH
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
