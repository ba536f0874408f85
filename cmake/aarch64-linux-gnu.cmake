# Cross build for the instrument's processor (Debian's aarch64-linux-gnu tool chain and arm64 libraries):
#   cmake -S . -B build/board -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake ...
# find_package and find_library then take the libraries of /usr/lib/aarch64-linux-gnu, pkg-config the .pc
# files of that folder. Test programs run under qemu-aarch64 with the machine's multiarch loader, C library and
# C++ library: no -L prefix (with -L /usr/aarch64-linux-gnu a program hung at its first pthread_create under
# qemu-user 7.2).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config of the arm64 libraries")

find_program(_krax_qemu_aarch64 qemu-aarch64)
if(_krax_qemu_aarch64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_krax_qemu_aarch64})
endif()

# Programs (rpcgen, python3) come from the machine; headers and libraries from the arm64 folders, which share
# /usr/include with the machine's own (Multi-Arch) and add /usr/include/aarch64-linux-gnu.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
