# Cross-compiles the Windows build (64-bit) on Debian with MinGW-w64
# (packages g++-mingw-w64-x86-64, with wine64 to run the results):
#   cmake -S . -B build-win -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake -DVARDOCKET_BUILD_TESTS=OFF
# The executables are linked statically, so they need nothing beside them but
# the system's own DLLs (kernel32, user32, odbc32): a calling application's
# folder holds Vardocket.exe and Vardocket.ini, and nothing else.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VARDOCKET_MINGW_TRIPLET x86_64-w64-mingw32)
# The posix-threads flavour of the compiler brings the whole C++ thread
# library; linked statically it costs nothing at run time.
find_program(CMAKE_CXX_COMPILER NAMES ${VARDOCKET_MINGW_TRIPLET}-g++-posix ${VARDOCKET_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${VARDOCKET_MINGW_TRIPLET}-gcc-posix ${VARDOCKET_MINGW_TRIPLET}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${VARDOCKET_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VARDOCKET_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The system's import libraries (odbc32) are found as .a files, after which
# CMake would switch the linker back to dynamic libraries, and the C++ run
# time would be taken from a DLL that no Windows machine has.
set(CMAKE_LINK_SEARCH_END_STATIC ON)
