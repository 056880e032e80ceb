# Build switches shared by every subsystem. The presets in CMakePresets.json
# set them; a plain configure gives a warnings-tolerant release build.
option(VORN_WERROR "Treat compiler warnings as errors" OFF)
option(VORN_SANITIZE "Build everything with AddressSanitizer and UBSan" OFF)
option(VORN_TSAN "Build everything with ThreadSanitizer" OFF)
option(VORN_BUILD_BENCHMARKS "Build the benchmarks in bench/" OFF)
option(VORN_BUILD_FUZZERS "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

if(VORN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VORN_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# In the fuzz build every library is instrumented for coverage, so the
# fuzzers see inside the parsers and not only their own entry files.
if(VORN_BUILD_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
