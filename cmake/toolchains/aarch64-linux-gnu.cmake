# Cross build for 64-bit ARM with Debian's cross compilers
# (g++-aarch64-linux-gnu); tests and other target programs run under qemu-user.
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(VORLANE_CROSS_TRIPLE aarch64-linux-gnu)
set(VORLANE_CROSS_PROCESSOR aarch64)
set(VORLANE_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
