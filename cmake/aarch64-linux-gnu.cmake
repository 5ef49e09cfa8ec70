# Cross-compiling for 64-bit ARM (arm64) with Debian's g++-aarch64-linux-gnu:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# With qemu-user-static installed, ctest runs the tests through qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TALVERN_TRIPLET aarch64-linux-gnu)
set(TALVERN_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
