// The installer's command line and the exit codes of its unattended run, as a deployment script
// meets them: the real executable copied into a fresh game folder, started without a display.
// Wine is never reached here (the prefix named does not exist); the whole unattended install is
// in unattended_test.cpp.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "engine/client/client_files.h"
#include "engine/core/game_folder_lock.h"
#include "engine/core/installer_arguments.h"
#include "engine/core/logger.h"
#include "support/log_reader.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::run_program_with_errors;
using test_support::TempDir;
using test_support::write_file;
using ::testing::HasSubstr;
using ::testing::Not;

// Gives each test its own folder with a copy of the installer and a config.json beside it, then
// lets the test start that copy as a child process. Tests judge a run by its exit code, its
// captured output and the files it leaves in the folder. GoogleTest builds a new fixture object
// for each test and calls SetUp first, so no log or lock carries over from one case to the next.
class UnattendedInstall : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(VIRETH_INSTALLER_EXE, _base / "vireth-installer");
        // Nothing listens at the addresses: every download fails at once.
        write_file(_base / "config.json", R"({"require_admin": false, "download_attempts": 1,
            "download_rate_limit": "512K",
            "client_download_url": "https://127.0.0.1:9/virethclient.zip",
            "vcredist_zip_url": "https://127.0.0.1:9/vcredist.zip",
            "directx_zip_url": "https://127.0.0.1:9/directx.zip"})");
    }
    test_support::ProcessResult run(const std::vector<std::string>& arguments) {
        return run_program_with_errors(_base / "vireth-installer", arguments,
                                       {"WINEPREFIX=/nonexistent-vireth-prefix"});
    }
    fs::path game() const { return _base.path(); }

    TempDir _base;
};

// No --source is given, so the archives can only come from the configured addresses, and with one
// attempt allowed the client step fails without retries.
TEST_F(UnattendedInstall, AFailedStepExitsOneAndSaysWhy) {
    const auto result = run({"--unattended"});

    EXPECT_EQ(result.exit_code, exit_codes::STEP_FAILED);
    EXPECT_THAT(result.output, HasSubstr("Client step failed: "));
    EXPECT_THAT(result.output,
                HasSubstr("Why: the connection to the download server failed. Check the internet "
                          "connection and try again"));
    EXPECT_THAT(result.output, HasSubstr("Setup failed: the log says why"));
    // The log must show the value from config.json in its parsed form: "512K" there becomes "512.0
    // KB/s" here.
    EXPECT_THAT(test_support::log_messages(game() / LOG_FILE_NAME),
                ::testing::Contains("INFO Rate limit: 512.0 KB/s"))
        << "the configured rate holds without the window too";
    // A failed download must not leave its staging folder behind in the game folder.
    EXPECT_FALSE(fs::exists(game() / CLIENT_STAGING_FOLDER_NAME));
}

TEST_F(UnattendedInstall, AnotherInstallerInTheFolderExitsThreeWithoutTouchingIt) {
    // The lock lives until the end of the test body, so this process still holds it while the
    // child runs.
    const GameFolderLock held(game());
    // ASSERT ends the test here if the lock was not gained; the child would then meet no rival and
    // the checks below would mean nothing.
    ASSERT_FALSE(held.held_elsewhere() || held.refused());

    const auto result = run({"--unattended"});

    EXPECT_EQ(result.exit_code, exit_codes::ALREADY_RUNNING);
    EXPECT_THAT(result.output, HasSubstr("already running"));
    EXPECT_THAT(result.output, Not(HasSubstr("Checking this computer")));
}

struct UsageCase {
    const char* label;
    std::vector<std::string> arguments;
    int exit_code;
    // Matched as a substring of the output, so a case quotes only the part that matters, leading
    // spaces included.
    const char* said;

    // GoogleTest finds this operator when it prints a parameter, so a failure shows the label
    // instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& stream, const UsageCase& c) {
        return stream << c.label;
    }
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second Test base
// beside the fixture's.
class UnattendedUsage : public UnattendedInstall,
                        public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UnattendedUsage, ExitsWithItsCodeAndSaysSo) {
    const auto result = run(GetParam().arguments);
    EXPECT_EQ(result.exit_code, GetParam().exit_code) << result.output;
    EXPECT_THAT(result.output, HasSubstr(GetParam().said));
    // The failed run above writes its log at this path, so its absence shows the child stopped
    // before logging.
    EXPECT_FALSE(fs::exists(game() / LOG_FILE_NAME)) << "nothing ran";
}

// The labels become part of the test names, so each must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Arguments, UnattendedUsage,
    ::testing::Values(
        UsageCase{"Help", {"--help"}, exit_codes::READY, "  4  administrator rights are needed"},
        UsageCase{"WindowsHelp", {"/?"}, exit_codes::READY, "Exit codes:"},
        UsageCase{"UnknownArgument",
                  {"--unattended", "--sorce", "x"},
                  exit_codes::USAGE,
                  "vireth-installer: unknown argument --sorce"},
        UsageCase{"LogWithoutPath",
                  {"/S", "--log"},
                  exit_codes::USAGE,
                  "--log needs the log file's path"},
        UsageCase{"SourceWithoutFolder",
                  {"--source"},
                  exit_codes::USAGE,
                  "--source needs the folder that holds the archives"}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace vireth
