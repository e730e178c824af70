# A static build request stops at configure, with the reason.
# -DSOURCE_DIR=qorva's sources -DWORK_DIR=a scratch build tree -DGENERATOR=Ninja
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR} -DBUILD_SHARED_LIBS=OFF
                        -DQORVA_MASTER_PROJECT=OFF
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE ${WORK_DIR})
if(status EQUAL 0)
  message(FATAL_ERROR "-DBUILD_SHARED_LIBS=OFF configured without an error:\n${output}")
endif()
if(NOT output MATCHES "qorva is built as a shared library only" OR NOT output MATCHES "once per process")
  message(FATAL_ERROR "-DBUILD_SHARED_LIBS=OFF failed without saying why:\n${output}")
endif()
