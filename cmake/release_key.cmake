# The operator's Ed25519 public key, compiled into a library of its own that defines
# built_in_release_key() (src/engine/release/release_key.h):
#   vireth_release_key_library(NAME PEM_PATH [OBJECT])
# An empty PEM_PATH gives the build without a key. The engine links the library made from
# VIRETH_RELEASE_PUBLIC_KEY; a test program that links an OBJECT one besides takes that key
# instead, since the linker then never needs the engine's copy.
function(vireth_release_key_library name pem_path)
    cmake_parse_arguments(PARSE_ARGV 2 ARG "OBJECT" "" "")
    set(VIRETH_RELEASE_KEY_PEM "")
    if(pem_path)
        if(NOT EXISTS "${pem_path}")
            message(FATAL_ERROR "VIRETH_RELEASE_PUBLIC_KEY: ${pem_path} does not exist")
        endif()
        file(READ "${pem_path}" VIRETH_RELEASE_KEY_PEM)
        if(NOT VIRETH_RELEASE_KEY_PEM MATCHES "^-----BEGIN PUBLIC KEY-----\n[A-Za-z0-9+/=\n]+-----END PUBLIC KEY-----\n?$")
            message(FATAL_ERROR "VIRETH_RELEASE_PUBLIC_KEY: ${pem_path} is not a public key in PEM form "
                                "(openssl pkey -in private.pem -pubout -out public.pem)")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${pem_path}")
    endif()
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
    configure_file("${PROJECT_SOURCE_DIR}/src/engine/release/release_key.cpp.in" "${source}" @ONLY)
    if(ARG_OBJECT)
        add_library(${name} OBJECT "${source}")
    else()
        add_library(${name} STATIC "${source}")
    endif()
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src")
endfunction()
