cmake_minimum_required(VERSION 3.25)

# Fails if the static library ARCHIVE defines an external symbol that the
# installed libcrypto (LIBCRYPTO) also defines: inside a browser both live
# in one process, and ours must never take the place of the library's own.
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
  set(${out} ${names} PARENT_SCOPE)
endfunction()

symbol_names(ours --defined-only --extern-only ${ARCHIVE})
if(NOT ours)
  message(FATAL_ERROR "no symbols found in ${ARCHIVE}")
endif()
get_filename_component(libcrypto ${LIBCRYPTO} REALPATH)
symbol_names(theirs -D --defined-only ${libcrypto})
# The clashes are what is left of ours after removing what only we define.
set(ours_only ${ours})
list(REMOVE_ITEM ours_only ${theirs})
set(clashes ${ours})
if(ours_only)
  list(REMOVE_ITEM clashes ${ours_only})
endif()
if(clashes)
  message(FATAL_ERROR "symbols also defined by libcrypto: ${clashes}")
endif()
