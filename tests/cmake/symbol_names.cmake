# Symbol listings for the link-hygiene tests, run with `cmake -P`.

# symbol_names(<out> <nm arguments...>) lists the symbol names that ${NM}
# prints for the given arguments, without version suffixes.
function(symbol_names out)
  execute_process(COMMAND ${NM} ${ARGN} --format=posix
                  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} ${ARGN} failed")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  set(names)
  foreach(line IN LISTS lines)
    # Archive member headers end in ':'; symbol lines are "name type ...".
    if(line MATCHES "^([^ ]+) [A-Za-z] ")
      string(REGEX REPLACE "@.*" "" name "${CMAKE_MATCH_1}")
      list(APPEND names ${name})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# fail_on_libcrypto_clashes(<names...>) fails if the installed libcrypto
# (LIBCRYPTO) defines any of the names: inside a browser both live in one
# process, and ours must never take the place of the library's own.
function(fail_on_libcrypto_clashes)
  get_filename_component(libcrypto ${LIBCRYPTO} REALPATH)
  symbol_names(theirs -D --defined-only ${libcrypto})
  set(clashes)
  foreach(name IN LISTS ARGN)
    if(name IN_LIST theirs)
      list(APPEND clashes ${name})
    endif()
  endforeach()
  if(clashes)
    message(FATAL_ERROR "symbols also defined by libcrypto: ${clashes}")
  endif()
endfunction()
