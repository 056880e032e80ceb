# Cross build for AArch64 Linux with Debian's cross compilers. The target's
# OpenSSL and other libraries are unpacked from Debian's arm64 packages into
# the build tree by scripts/fetch-arm64-packages.sh; tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_NM aarch64-linux-gnu-nm)

set(VORN_TARGET_ROOT /usr/aarch64-linux-gnu)
# The preset names the folder; try_compile projects inherit it.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORN_ARM64_PACKAGES)
if(NOT EXISTS ${VORN_ARM64_PACKAGES}/usr/include/openssl/evp.h)
  message(FATAL_ERROR "No AArch64 packages in '${VORN_ARM64_PACKAGES}': run "
          "scripts/fetch-arm64-packages.sh <folder> and pass it as "
          "VORN_ARM64_PACKAGES")
endif()

set(OPENSSL_ROOT_DIR ${VORN_ARM64_PACKAGES}/usr)
set(OPENSSL_INCLUDE_DIR ${VORN_ARM64_PACKAGES}/usr/include)
set(OPENSSL_CRYPTO_LIBRARY
    ${VORN_ARM64_PACKAGES}/usr/lib/aarch64-linux-gnu/libcrypto.so)
set(OPENSSL_SSL_LIBRARY
    ${VORN_ARM64_PACKAGES}/usr/lib/aarch64-linux-gnu/libssl.so)
# Debian keeps opensslconf.h and configuration.h in the multiarch folder.
include_directories(SYSTEM
    ${VORN_ARM64_PACKAGES}/usr/include/aarch64-linux-gnu)
set(CMAKE_BUILD_RPATH ${VORN_ARM64_PACKAGES}/usr/lib/aarch64-linux-gnu)
# As DT_RPATH rather than DT_RUNPATH, the folder also serves the unpacked
# libraries' own dependencies (Xlib's libxcb and what it needs).
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,--disable-new-dtags)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -Wl,--disable-new-dtags)

set(CMAKE_FIND_ROOT_PATH ${VORN_TARGET_ROOT} ${VORN_ARM64_PACKAGES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The "max" CPU model has the optional instructions (SM4 among them) that
# some code paths use when the CPU reports them.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -cpu max
    -L ${VORN_TARGET_ROOT})

# GoogleTest and Benchmark are built for the target from Debian's sources.
set(VORN_GTEST_FROM_SOURCE ON)
