# Cross-compiling for IBM Z, big-endian (s390x) with Debian's g++-s390x-linux-gnu:
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake
# With qemu-user-static installed, ctest runs the tests through qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TALVERN_TRIPLET s390x-linux-gnu)
set(TALVERN_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
