# Cross-build for 64-bit Windows with mingw-w64: the compilers, search rules and Wine of the
# toolchain the Windows libraries are built with (scripts/windows/toolchain.cmake), and the
# project's own additions. Programs run under Wine when CTest starts them.
#
# VIRETH_WINDOWS_SYSROOT names the static Windows libraries that scripts/windows/sysroot.sh
# builds (Qt, libcurl, bzip2, liblzma); Debian's native Qt of the same version lends its moc,
# rcc and uic.
include(${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/toolchain.cmake)

if(VIRETH_WINDOWS_SYSROOT)
    list(PREPEND CMAKE_FIND_ROOT_PATH ${VIRETH_WINDOWS_SYSROOT})
    set(QT_HOST_PATH /usr CACHE PATH "The native Qt whose tools the Windows build uses")
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH
        "Where the native Qt's CMake packages lie")
endif()

# zlib is linked whole into the programs, never as the DLL beside libz.a.
set(ZLIB_USE_STATIC_LIBS ON)
# Release programs are shipped stripped.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
