# Cross build for 64-bit big-endian IBM Z with Debian's cross compilers
# (g++-s390x-linux-gnu); tests and other target programs run under qemu-user.
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x-linux-gnu.cmake
set(VORLANE_CROSS_TRIPLE s390x-linux-gnu)
set(VORLANE_CROSS_PROCESSOR s390x)
set(VORLANE_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
