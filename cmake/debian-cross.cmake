# Shared by the toolchain files of the Linux cross builds: Debian's
# g++-<triplet> compilers, libraries and headers from /usr/<triplet>, and
# the tests run through qemu-user where qemu-user-static is installed.
# A toolchain file sets TALVERN_TRIPLET, TALVERN_QEMU and the processor,
# then includes this file.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TALVERN_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TALVERN_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TALVERN_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program static, the tests too: they then need none of the target's
# shared libraries at run time (and qemu-i386 hangs in the fork of a
# dynamically linked 32-bit x86 program).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(TALVERN_QEMU_PROGRAM NAMES ${TALVERN_QEMU}-static ${TALVERN_QEMU})
if(TALVERN_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALVERN_QEMU_PROGRAM})
endif()
