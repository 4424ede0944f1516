// The download and extract subcommands of vireth-engine, run as a support person would.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/logger.h"
#include "support/generated_bytes.h"
#include "support/https_test_server.h"
#include "support/log_reader.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

namespace vireth {
namespace {

using ::testing::Contains;
using testing::HttpsTestServer;
using testing::log_messages;
using testing::read_file;
using testing::run_program;
using testing::TempDir;

const auto* const SERVER_ENVIRONMENT =
    ::testing::AddGlobalTestEnvironment(new testing::HttpsTestServerEnvironment);

class TransferCommands : public ::testing::Test {
protected:
    testing::ProcessResult run(const std::vector<std::string>& arguments) {
        return run_program(VIRETH_ENGINE_TOOL, arguments);
    }
    TempDir _base;
};

TEST_F(TransferCommands, DownloadReportsResultAndProgress) {
    const auto result = run({"download", HttpsTestServer::get().url("/_test/bytes/3000"),
                             (_base / "file.bin").string(), "--log-dir", _base.path().string()});
    EXPECT_EQ(result.exit_code, 0);
    // How many pieces the body arrives in is up to the network.
    EXPECT_THAT(result.output, ::testing::MatchesRegex("result: True\nprogress calls: [1-9][0-9]*\n"
                                                       "last progress: \\(3000, 3000\\)\n"));
    EXPECT_EQ(read_file(_base / "file.bin"), testing::pattern_bytes(3000));
    EXPECT_THAT(log_messages(_base / LOG_FILE_NAME),
                Contains("INFO Download size: 3,000 bytes (0.00 MB)"));
}

TEST_F(TransferCommands, FailedDownloadExitsWithOne) {
    const auto result = run({"download", HttpsTestServer::get().url("/_test/status/404"),
                             (_base / "file.bin").string(), "--timeout", "5"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.output, "result: False\nprogress calls: 0\nlast progress: none\n");
}

TEST_F(TransferCommands, DigestMismatchFailsTheDownload) {
    const auto result = run({"download", HttpsTestServer::get().url("/_test/bytes/10"),
                             (_base / "file.bin").string(), "--sha256", std::string(64, '0')});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_FALSE(std::filesystem::exists(_base / "file.bin"));
}

TEST_F(TransferCommands, ExtractReportsEveryEntry) {
    testing::make_zip(_base / "a.zip", {{"entries",
                                         {{{"name", "d/"}, {"folder", true}},
                                          {{"name", "d/x.txt"}, {"text", "x"}},
                                          {{"name", "y.txt"}, {"text", "y"}}}}});
    const auto result = run({"extract", (_base / "a.zip").string(), (_base / "out").string()});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, "result: True\nprogress calls: 3\nlast progress: (3, 3)\n");
    EXPECT_EQ(read_file(_base / "out" / "d" / "x.txt"), "x");
}

TEST_F(TransferCommands, ExtractOfMissingArchiveExitsWithOne) {
    const auto result = run({"extract", (_base / "none.zip").string(), (_base / "out").string()});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.output, "result: False\nprogress calls: 0\nlast progress: none\n");
}

TEST_F(TransferCommands, InstallClientReportsSuccessOrTheFailedStep) {
    testing::make_zip(HttpsTestServer::get().serve_dir() / "tool-client.zip",
                      {{"entries", {{{"name", "main.exe"}, {"text", "MZ"}}}}});
    const std::string url = HttpsTestServer::get().url("/tool-client.zip");
    const std::filesystem::path game_dir = _base / "Vireth Game";
    std::filesystem::create_directories(game_dir);

    const auto installed =
        run({"install-client", url, game_dir.string(), "--log-dir", _base.path().string()});
    EXPECT_EQ(installed.output, "result: True\n");
    EXPECT_EQ(installed.exit_code, 0);
    EXPECT_EQ(read_file(game_dir / "main.exe"), "MZ");
    EXPECT_FALSE(std::filesystem::exists(game_dir / "virethclient.zip"));
    EXPECT_THAT(log_messages(_base / LOG_FILE_NAME),
                Contains("INFO Client installation complete!"));

    const auto mismatch =
        run({"install-client", url, game_dir.string(), "--sha256", std::string(64, '0')});
    EXPECT_EQ(mismatch.output,
              "result: False\nerror: Download failed: Failed to download game client\n");
    EXPECT_EQ(mismatch.exit_code, 1);
}

TEST_F(TransferCommands, MalformedTimeOutIsAUsageError) {
    const auto result =
        run({"download", "https://127.0.0.1/x", (_base / "f").string(), "--timeout", "soon"});
    EXPECT_EQ(result.exit_code, 2);
}

}  // namespace
}  // namespace vireth
