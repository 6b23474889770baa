# Shared body of the Debian cross toolchain files: the caller sets
# VORLANE_CROSS_TRIPLE (GNU triple, also Debian's multiarch name),
# VORLANE_CROSS_PROCESSOR and VORLANE_CROSS_QEMU (the qemu-user program).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${VORLANE_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${VORLANE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VORLANE_CROSS_TRIPLE}-g++)

# The cross compiler's own root holds the target's C and C++ runtimes; it is
# also the library root that qemu-user loads the target's dynamic linker and
# shared libraries from. Roots that the caller names (e.g. a GoogleTest built
# for the target) are kept.
set(VORLANE_CROSS_ROOT /usr/${VORLANE_CROSS_TRIPLE})
list(APPEND CMAKE_FIND_ROOT_PATH ${VORLANE_CROSS_ROOT})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Target programs (tests, vorl2horn started by tests) run on the host through
# qemu-user, with no binfmt registration needed.
find_program(VORLANE_CROSS_QEMU_PROGRAM NAMES ${VORLANE_CROSS_QEMU} ${VORLANE_CROSS_QEMU}-static)
if(NOT VORLANE_CROSS_QEMU_PROGRAM)
  set(VORLANE_CROSS_QEMU_PROGRAM ${VORLANE_CROSS_QEMU})
endif()
# The target's runtimes come from the cross root first: once the target's
# libraries are installed as multiarch packages too (a cross package build
# needs them), the dynamic linker of the cross root would otherwise load
# the multiarch C library, of another build, and crash.
set(CMAKE_CROSSCOMPILING_EMULATOR ${VORLANE_CROSS_QEMU_PROGRAM} -L ${VORLANE_CROSS_ROOT}
    -E LD_LIBRARY_PATH=${VORLANE_CROSS_ROOT}/lib)
