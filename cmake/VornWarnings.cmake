# vorn_target_defaults(<target>) gives a target of ours the project's
# warning set. Third-party code (GoogleTest, Benchmark) is left alone.
function(vorn_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra
                         $<$<BOOL:${VORN_WERROR}>:-Werror>)
endfunction()
