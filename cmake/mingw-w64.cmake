# Cross-build for 64-bit Windows with mingw-w64. The posix thread model is required: the
# default win32 one has no std::mutex or std::thread. Programs are linked statically so that
# they need no mingw DLLs at run time, and run under Wine when CTest starts them.
#
# VIRETH_WINDOWS_SYSROOT names the static Windows libraries that scripts/windows/sysroot.sh
# builds (Qt, libcurl, bzip2, liblzma); Debian's native Qt of the same version lends its moc,
# rcc and uic.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
if(VIRETH_WINDOWS_SYSROOT)
    list(PREPEND CMAKE_FIND_ROOT_PATH ${VIRETH_WINDOWS_SYSROOT})
    set(QT_HOST_PATH /usr CACHE PATH "The native Qt whose tools the Windows build uses")
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH
        "Where the native Qt's CMake packages lie")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# zlib is linked whole into the programs, never as the DLL beside libz.a.
set(ZLIB_USE_STATIC_LIBS ON)
# Release programs are shipped stripped.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

find_program(VIRETH_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VIRETH_WINE})
