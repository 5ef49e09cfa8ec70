# Cross-compiling for 32-bit x86 (i386) with Debian's g++-i686-linux-gnu:
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
# With qemu-user-static installed, ctest runs the tests through qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TALVERN_TRIPLET i686-linux-gnu)
set(TALVERN_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
