# The API reference: HTML from the two public headers (and docs/api.md, its
# front page), by Doxygen, in
# <build>/docs/html (target `docs`, not part of `all`). Warnings are errors,
# so a declaration without its contract, or a comment Doxygen cannot read,
# fails the target.
#
# QORVA_BUILD_DOCS unset: the target exists when qorva is the main project and
# Doxygen is found, and is left out quietly otherwise. ON: Doxygen is
# required. OFF: no target.
if(DEFINED QORVA_BUILD_DOCS)
  if(NOT QORVA_BUILD_DOCS)
    return()
  endif()
  find_package(Doxygen REQUIRED)
else()
  if(NOT QORVA_MASTER_PROJECT)
    return()
  endif()
  find_package(Doxygen QUIET)
  if(NOT DOXYGEN_FOUND)
    message(STATUS "qorva: Doxygen not found, no docs target (QORVA_BUILD_DOCS=ON requires it)")
    return()
  endif()
endif()

set(DOXYGEN_PROJECT_NAME qorva)
set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
set(DOXYGEN_PROJECT_BRIEF "${PROJECT_DESCRIPTION}")
set(DOXYGEN_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/docs)
set(DOXYGEN_GENERATE_HTML YES)
set(DOXYGEN_GENERATE_LATEX NO)
set(DOXYGEN_FULL_PATH_NAMES NO)
set(DOXYGEN_WARN_AS_ERROR YES)
set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
set(DOXYGEN_WARN_IF_DOC_ERROR YES)
set(DOXYGEN_WARN_IF_INCOMPLETE_DOC YES)
set(DOXYGEN_WARN_NO_PARAMDOC YES)
# A comment's first sentence is its brief in the summary tables, and the page
# repeats it with the rest, so no sentence is lost.
set(DOXYGEN_JAVADOC_AUTOBRIEF YES)
set(DOXYGEN_REPEAT_BRIEF YES)
set(DOXYGEN_EXTRACT_ALL NO)
set(DOXYGEN_EXTRACT_PRIVATE NO)
set(DOXYGEN_EXTRACT_STATIC NO)
set(DOXYGEN_SHOW_INCLUDE_FILES NO)
set(DOXYGEN_SORT_MEMBER_DOCS NO)
# One comment over a group of members (the three texts, the deleted copies)
# documents each of them.
set(DOXYGEN_DISTRIBUTE_GROUP_DOC YES)
set(DOXYGEN_HAVE_DOT NO)
set(DOXYGEN_QUIET YES)
# The headers as a C++17 compiler on Linux sees them (qorva.h stops C
# compilers with #error); the export macros carry no meaning for a reader.
set(DOXYGEN_ENABLE_PREPROCESSING YES)
set(DOXYGEN_MACRO_EXPANSION YES)
set(DOXYGEN_EXPAND_ONLY_PREDEF YES)
set(DOXYGEN_PREDEFINED "__cplusplus=201703L" "QORVA_API=" "QORVA_C_API=")
set(DOXYGEN_USE_MDFILE_AS_MAINPAGE ${PROJECT_SOURCE_DIR}/docs/api.md)
doxygen_add_docs(docs
  ${PROJECT_SOURCE_DIR}/docs/api.md
  ${PROJECT_SOURCE_DIR}/include/qorva.h
  ${PROJECT_SOURCE_DIR}/include/qorva_c.h
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "API reference (Doxygen) in ${PROJECT_BINARY_DIR}/docs/html")
