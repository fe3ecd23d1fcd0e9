# Cross build for 64-bit Arm Linux on a Debian amd64 machine, with Debian's
# cross compiler and the arm64 libraries that multiarch installs beside the
# amd64 ones (`ARCH=arm64 scripts/setup` installs both; scripts/test uses
# this file for build-arm64/).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Elsewhere than on arm64 the tests run the arm64 programs through qemu-user
# (the programs they start too, through binfmt_misc).
if(NOT CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static)
endif()
# The packages' architecture (cpack would take the build machine's).
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
# A -dev package that cannot be installed beside its amd64 version is
# unpacked here by scripts/setup instead.
set(OBJECTSTORE_ARM64_UNPACKED /opt/objectstore-cross/arm64)
list(APPEND CMAKE_PREFIX_PATH ${OBJECTSTORE_ARM64_UNPACKED}/usr)
# pkg-config reads the arm64 libraries' files only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
