#pragma once
// The Windows side of the tests. Natively it is a Wine prefix: the one CTest's wine_prefix
// fixture prepares (WINEPREFIX), or, when a test program runs on its own, a fresh prefix that
// this program creates once and removes at its end. In the Windows build the tests already run
// inside Windows (or inside the prefix the test command made), so nothing is prepared.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vireth::test_support {

#ifndef _WIN32
class WinePrefixEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("WINEDEBUG", "-all", 1);
        const char* given = std::getenv("WINEPREFIX");
        if (given && std::filesystem::exists(std::filesystem::path(given) / "system.reg")) {
            return;
        }
        _own = std::make_unique<TempDir>();
        const std::filesystem::path prefix = _own->path() / "prefix";
        std::filesystem::create_directories(prefix);
        ::setenv("WINEPREFIX", prefix.c_str(), 1);
        // The server's output goes nowhere: a server holding the test's pipe keeps the runner
        // waiting. It saves the new registry when it ends, hence the wait before it restarts.
        std::system("wineboot -i >/dev/null 2>&1 </dev/null; wineserver -w >/dev/null 2>&1");
        std::system("wineserver -p >/dev/null 2>&1 </dev/null");
        // Wine's own services start with the first program and inherit its output.
        std::system("wine cmd /c exit >/dev/null 2>&1 </dev/null");
    }
    void TearDown() override {
        if (_own) {
            std::system("wineserver -k >/dev/null 2>&1");
            std::system("wineserver -w >/dev/null 2>&1");
            _own.reset();
        }
    }

private:
    std::unique_ptr<TempDir> _own;
};

inline ::testing::Environment* const WINE_PREFIX_ENVIRONMENT =
    ::testing::AddGlobalTestEnvironment(new WinePrefixEnvironment);
#endif

// Runs Windows' `reg` with `arguments`; returns its exit code.
inline int run_reg(const std::vector<std::string>& arguments) {
#ifdef _WIN32
    std::string command = "reg";
    for (const std::string& argument : arguments) {
        command += " \"" + argument + "\"";
    }
    command += " >NUL 2>&1";
#else
    std::string command = "wine reg";
    for (const std::string& argument : arguments) {
        command += " '" + argument + "'";  // the tests' arguments hold no single quotes
    }
    command += " >/dev/null 2>&1 </dev/null";
#endif
    const int status = std::system(command.c_str());
#ifdef _WIN32
    return status;
#else
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

}  // namespace vireth::test_support
