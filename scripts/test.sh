#!/usr/bin/env bash
# Builds and runs every test: the release build, the same suite under ASan
# and UBSan, the AArch64 cross build under qemu-user, a timed libFuzzer run
# of every fuzz target, and the concurrency tests (the logging library's and
# the keystroke capture's) under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
# A caller may set its own parallel levels; by default every core is used.
: "${CMAKE_BUILD_PARALLEL_LEVEL:=$(nproc)}"
: "${CTEST_PARALLEL_LEVEL:=$(nproc)}"
export CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL

cmake --workflow --preset release
cmake --workflow --preset sanitize
scripts/fetch-arm64-packages.sh build-aarch64/arm64-packages
cmake --workflow --preset aarch64
cmake --workflow --preset fuzz
cmake --workflow --preset tsan
