# Warnings for the project's own targets; errors only when QORVA_WERROR is on
# (CI), so that a newer compiler never breaks a user's build.
function(qorva_target_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${QORVA_WERROR}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
                                             -Wnon-virtual-dtor -Wold-style-cast $<$<BOOL:${QORVA_WERROR}>:-Werror>)
  endif()
endfunction()
