#pragma once

#include <filesystem>

#ifndef VIRETH_TEST_SUPPORT_DIR
#error "VIRETH_TEST_SUPPORT_DIR must name the tests/support source folder"
#endif

namespace vireth::test_support {

// The tests/support source folder, where the Python fixture builders and the server live.
inline std::filesystem::path test_support_dir() {
    return VIRETH_TEST_SUPPORT_DIR;
}

}  // namespace vireth::test_support
