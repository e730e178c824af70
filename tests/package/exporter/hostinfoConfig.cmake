include(CMakeFindDependencyMacro)
find_dependency(qorva 1.1 CONFIG)
include("${CMAKE_CURRENT_LIST_DIR}/hostinfoTargets.cmake")
