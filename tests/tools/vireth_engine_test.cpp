#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/log_reader.h"
#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "support/wine_prefix.h"

namespace vireth {
namespace {

using ::testing::Contains;
using ::testing::MatchesRegex;
using testing::run_program;
using testing::TempDir;
using testing::write_file;

const std::filesystem::path TOOL = VIRETH_ENGINE_TOOL;

TEST(ChecksCommand, PrintsOneLinePerRequirementAndLogsInLogDir) {
    TempDir base;
    TempDir logs;
    write_file(base / "Client" / "main.exe", "MZ");
    write_file(base / "config.json", R"({"directx_dlls": []})");
    const auto result =
        run_program(TOOL, {"checks", base.path().string(), "--log-dir", logs.path().string()});
    EXPECT_THAT(result.output,
                MatchesRegex("architecture: OK: [A-Z0-9_]+\n"
                             "vcruntime: (OK|MISSING: VC\\+\\+ 2015-2022 x64 not found)\n"
                             "directx: OK\n"
                             "game_files: OK: main.exe found in Client\n"));
    const bool vc_ok = result.output.find("vcruntime: OK") != std::string::npos;
    EXPECT_EQ(result.exit_code, vc_ok ? 0 : 1);
    EXPECT_THAT(testing::log_messages(logs / "Vireth_Installer.log"),
                Contains("INFO System checks complete"));
    EXPECT_FALSE(std::filesystem::exists(base / "Vireth_Installer.log"));
}

TEST(FindGameCommand, PrintsThePathOrNothing) {
    TempDir base;
    write_file(base / "Games" / "Client" / "Launcher.exe", "MZ");
    const auto found = run_program(TOOL, {"find-game", base.path().string()});
    EXPECT_EQ(found.exit_code, 0);
    EXPECT_EQ(found.output, (base / "Games" / "Client" / "Launcher.exe").string() + "\n");

    TempDir empty;
    const auto none = run_program(TOOL, {"find-game", empty.path().string()});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.output, "");
}

TEST(VirethEngine, WrongArgumentsShowTheUsage) {
    EXPECT_EQ(run_program(TOOL, {"find-game"}).exit_code, 2);
    EXPECT_EQ(run_program(TOOL, {"checks", "a", "--verbose", "x"}).exit_code, 2);
}

}  // namespace
}  // namespace vireth
