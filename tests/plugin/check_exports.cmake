cmake_minimum_required(VERSION 3.25)

# Fails unless the shared library defines exactly the dynamic symbols listed
# in EXPECTED, and none that the installed libcrypto defines as well.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/symbol_names.cmake)

symbol_names(actual -D --defined-only ${LIBRARY})
file(STRINGS ${EXPECTED} expected)
list(SORT expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "exports differ\n  expected: ${expected}\n  actual:   ${actual}")
endif()
fail_on_libcrypto_clashes(${actual})
