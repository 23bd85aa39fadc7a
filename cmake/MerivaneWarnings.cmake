# Warnings for the project's own targets. Third-party headers come in as system includes.
function(merivane_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(MERIVANE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
