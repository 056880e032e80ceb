cmake_minimum_required(VERSION 3.25)

# Fails if the static library ARCHIVE defines an external symbol that the
# installed libcrypto also defines.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/symbol_names.cmake)

symbol_names(ours --defined-only --extern-only ${ARCHIVE})
if(NOT ours)
  message(FATAL_ERROR "no symbols found in ${ARCHIVE}")
endif()
fail_on_libcrypto_clashes(${ours})
