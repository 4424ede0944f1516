# For the Windows cross-build: the header-only libraries come from the Debian packages of the
# build machine, and GoogleTest is compiled from the sources that Debian's googletest package
# installs. Only the library folders are exposed, never /usr/include as a whole, whose
# glibc headers would shadow mingw's.

set(VIRETH_HEADER_STAGE ${CMAKE_BINARY_DIR}/header-libraries)
foreach(library nlohmann spdlog fmt CLI)
    if(NOT EXISTS /usr/include/${library})
        message(FATAL_ERROR "/usr/include/${library} is missing; run scripts/setup.sh")
    endif()
    file(MAKE_DIRECTORY ${VIRETH_HEADER_STAGE})
    file(CREATE_LINK /usr/include/${library} ${VIRETH_HEADER_STAGE}/${library} SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${VIRETH_HEADER_STAGE})

add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${VIRETH_HEADER_STAGE})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY=1)

add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${VIRETH_HEADER_STAGE})

# Debian's spdlog is configured for an external fmt (tweakme.h); both are used header-only.
# Header-only spdlog brings in windows.h; without GDI it does not define ERROR, which would
# swallow the ERROR of our enumerations. Only the logger's own sources see it.
add_library(spdlog::spdlog INTERFACE IMPORTED)
target_include_directories(spdlog::spdlog SYSTEM INTERFACE ${VIRETH_HEADER_STAGE})
target_compile_definitions(spdlog::spdlog INTERFACE SPDLOG_HEADER_ONLY=1
                                                    NOGDI NOMINMAX WIN32_LEAN_AND_MEAN)
target_link_libraries(spdlog::spdlog INTERFACE fmt::fmt)

if(VIRETH_BUILD_TESTS)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(target gtest gtest_main gmock gmock_main)
        if(NOT TARGET GTest::${target})
            add_library(GTest::${target} ALIAS ${target})
        endif()
    endforeach()
    set(GTest_FOUND TRUE)
endif()
