// The unattended install as an administrator runs it on a room of computers: the real
// executable copied into a fresh game folder, started without a display, the archives on a
// "share", the outcome read from the exit code and the log. Its runtimes' batch files write this
// program's own Wine prefix.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/client/client_files.h"
#include "engine/client/client_record.h"
#include "engine/core/installer_arguments.h"
#include "engine/core/logger.h"
#include "support/log_reader.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/wine_prefix.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::log_messages;
using test_support::run_program_with_errors;
using test_support::TempDir;
using test_support::write_file;
using ::testing::Contains;
using ::testing::HasSubstr;

// Nothing listens there: whatever the share lacks cannot be downloaded either.
constexpr const char* UNREACHABLE = "https://127.0.0.1:9/";

class UnattendedInstall : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(game());
        fs::copy_file(VIRETH_INSTALLER_EXE, game() / "vireth-installer");
        _config = {{"require_admin", false},
                   {"download_attempts", 1},
                   {"client_download_url", std::string(UNREACHABLE) + "virethclient.zip"},
                   {"vcredist_zip_url", std::string(UNREACHABLE) + "vcredist.zip"},
                   {"directx_zip_url", std::string(UNREACHABLE) + "directx.zip"}};
        // Wine ships the DirectX DLLs as built-ins; the demo's own name makes DirectX missing.
        _config["directx_dlls"] = {"d3dx9_43.dll", "vireth_demo_d3d9.dll"};
    }

    // The share, holding the demo's three archives.
    fs::path fill_share() {
        const fs::path share = _base.path() / "share" / "Vireth 1.0";
        fs::create_directories(share);
        for (const char* archive : {"vcredist.zip", "directx.zip", "virethclient.zip"}) {
            fs::copy_file(fs::path(VIRETH_DEMO_ARCHIVES_DIR) / archive, share / archive);
        }
        return share;
    }

    test_support::ProcessResult run(const std::vector<std::string>& arguments) {
        write_file(game() / "config.json", _config.dump());
        return run_program_with_errors(game() / "vireth-installer", arguments);
    }

    fs::path game() const { return _base.path() / "Vireth"; }
    fs::path log_path() const { return _base.path() / "logs" / "pc01.log"; }

    TempDir _base;
    nlohmann::json _config;
};

TEST_F(UnattendedInstall, FromAShareWithoutADisplayInstallsEverythingThenFindsItInPlace) {
    if (std::string(VIRETH_DEMO_ARCHIVES_DIR).empty()) {
        GTEST_SKIP() << "the demo archives need the mingw-w64 compiler, which is absent";
    }
    const fs::path share = fill_share();

    const auto first = run({"/S", "/LOG=" + log_path().string(), "--source", share.string()});

    ASSERT_EQ(first.exit_code, exit_codes::READY) << first.output;
    EXPECT_THAT(first.output, HasSubstr("Setup complete: the game is ready to play"));
    EXPECT_THAT(first.output, HasSubstr("Log: " + log_path().string()));
    EXPECT_TRUE(fs::exists(game() / GAME_EXECUTABLE_NAME));
    EXPECT_EQ(read_client_record(game())->archive.url,
              std::string(UNREACHABLE) + "virethclient.zip")
        << "later repairs and updates ask the server";
    EXPECT_TRUE(fs::exists(share / CLIENT_ARCHIVE_NAME)) << "the share is only read";
    EXPECT_FALSE(fs::exists(game() / LOG_FILE_NAME)) << "the log went where it was asked to";
    EXPECT_THAT(log_messages(log_path()),
                Contains("INFO Unattended: Setup complete: the game is ready to play"));

    const auto second = run({"--unattended", "--log", log_path().string()});
    EXPECT_EQ(second.exit_code, exit_codes::READY) << second.output;
    EXPECT_THAT(second.output, HasSubstr("Everything is in place"));
}

}  // namespace
}  // namespace vireth
