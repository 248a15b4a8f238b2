# Windows programs built on Linux with MinGW-w64 and run by Wine (scripts/windows-tests.sh).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-wine.cmake
#
# The posix thread model is needed: with the default win32 one the C++ library lacks
# std::mutex, which GoogleTest uses. Programs are linked statically so Wine needs none of the
# compiler's DLLs. Qt for Windows is not at hand, so only the plain C++ rooms are built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# -O2 as in the native build: at -O3 this compiler (GCC 12) warns falsely about std::string
# copies (-Wrestrict, -Wmaybe-uninitialized).
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags for release builds")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags for release builds")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

set(KT_WITH_QT OFF CACHE BOOL "Build the parts that need Qt")
set(KT_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree built for Windows")
