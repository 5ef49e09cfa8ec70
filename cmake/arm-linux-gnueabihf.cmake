# Cross-compiling for 32-bit ARM with hardware floating point (armhf) with Debian's g++-arm-linux-gnueabihf:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
# With qemu-user-static installed, ctest runs the tests through qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TALVERN_TRIPLET arm-linux-gnueabihf)
set(TALVERN_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
