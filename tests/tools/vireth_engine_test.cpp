#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/https_test_server.h"
#include "support/log_reader.h"
#include "support/process_runner.h"
#include "support/program_streams.h"
#include "support/stand_in_wine.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "support/wine_prefix.h"
#include "support/zip_fixture.h"

namespace vireth {
namespace {

using test_support::HttpsTestServer;
using test_support::run_program;
using test_support::run_program_with_errors;
using test_support::run_with_streams;
using test_support::StandardError;
using test_support::TempDir;
using test_support::write_file;
using ::testing::Contains;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// GoogleTest takes ownership of the environment and deletes it, so nothing here frees it. The
// variable gives the call a place at namespace scope: registration has to happen before
// RUN_ALL_TESTS, which then runs the environment's set-up ahead of the tests.
const auto* const SERVER_ENVIRONMENT =
    ::testing::AddGlobalTestEnvironment(new test_support::HttpsTestServerEnvironment);

const std::filesystem::path TOOL = VIRETH_ENGINE_TOOL;
// May be empty or name a file that does not exist, depending on the build, so a test that needs
// the game checks for both and skips itself.
const std::filesystem::path DEMO_GAME = VIRETH_DEMO_GAME;

TEST(ChecksCommand, PrintsOneLinePerRequirementAndLogsInLogDir) {
    TempDir base;
    TempDir logs;
    write_file(base / "Client" / "main.exe", "MZ");
    // With an empty list the directx line is expected to be a plain OK, whatever DLLs the machine
    // has.
    write_file(base / "config.json", R"({"directx_dlls": []})");
    const auto result =
        run_program(TOOL, {"checks", base.path().string(), "--log-dir", logs.path().string()});
    // MatchesRegex has to match the whole output, so an added, missing or reordered line fails.
    // The vcruntime line may be OK or MISSING because that depends on the machine; the ERROR form
    // provoked by the tests below does not match.
    EXPECT_THAT(result.output,
                MatchesRegex("architecture: OK: [A-Z0-9_]+\n"
                             "vcruntime: (OK|MISSING: VC\\+\\+ 2015-2022 x64 not found)\n"
                             "directx: OK\n"
                             "game_files: OK: main.exe found in Client\n"));
    // The exit code follows the one line that may vary: 0 when the runtime was found, 1 when it is
    // missing, since the other three lines are already required to be OK.
    const bool vc_ok = result.output.find("vcruntime: OK") != std::string::npos;
    EXPECT_EQ(result.exit_code, vc_ok ? 0 : 1);
    const auto logged = test_support::log_messages(logs / "Vireth_Installer.log");
    EXPECT_THAT(logged, Contains("INFO System checks complete"));
    // ASSERT rather than EXPECT, because a shorter log must end the test before index 5 is read.
    // Entries 0 to 4 are the log's header.
    ASSERT_GE(logged.size(), 6U);
    EXPECT_THAT(
        logged[5],
        MatchesRegex("INFO Installer version: [0-9]+\\.[0-9]+\\.[0-9]+ \\(vireth-engine\\)"))
        << "the version follows the log's header";
    // With --log-dir given, the log must not appear in the game's folder as well.
    EXPECT_FALSE(std::filesystem::exists(base / "Vireth_Installer.log"));
}

// Without Wine, without a prefix, or with a 32-bit one, the VC++ result says what is missing
// and how to get it, and no prefix is created or changed.
enum class WineSetup { NO_WINE, NO_PREFIX, PREFIX_32BIT };

struct MissingWineCase {
    const char* name;
    WineSetup setup;
    std::string details;  // {prefix} stands for the prefix's path

    // GoogleTest prints parameters through this operator; without it a failure would show the
    // struct as raw bytes.
    friend std::ostream& operator<<(std::ostream& stream, const MissingWineCase& c) {
        return stream << c.name;
    }
};

class ChecksWithoutWine : public ::testing::TestWithParam<MissingWineCase> {};

TEST_P(ChecksWithoutWine, TheVcResultSaysWhatIsMissingAndHowToGetIt) {
    const MissingWineCase& c = GetParam();
    TempDir base;
    TempDir logs;
    TempDir wine_home;
    // This only forms the path. The setups that write a prefix create the folder, so NO_PREFIX
    // starts without one.
    const std::filesystem::path prefix = wine_home / "prefix";
    // Points the program at a prefix inside this test's folder, so the user's own Wine prefix
    // plays no part in the result.
    std::vector<std::string> environment = {"WINEPREFIX=" + prefix.string()};
    // PATH holds one empty folder, so no wine can be found through it, while the prefix is a
    // 64-bit one. That leaves the missing program as the reason for the error, not the prefix.
    if (c.setup == WineSetup::NO_WINE) {
        std::filesystem::create_directories(wine_home / "empty-bin");
        environment.push_back("PATH=" + (wine_home / "empty-bin").string());
        test_support::write_file_prefix(prefix, "win64");
    }
    // PATH is left alone here and for NO_PREFIX, so these two cases turn on the state of the
    // prefix.
    if (c.setup == WineSetup::PREFIX_32BIT) {
        test_support::write_file_prefix(prefix, "win32");
    }
    // Taken before the run and compared at the end, to show that the check leaves the registry
    // file as it was.
    const std::string registry_before = test_support::read_file(prefix / "system.reg");

    const auto result = run_program(
        TOOL, {"checks", base.path().string(), "--log-dir", logs.path().string()}, environment);
    std::string details = c.details;
    // The table is built before the temporary folder exists, so its texts carry a placeholder. Two
    // of them hold it twice, hence the loop; 8 is the length of "{prefix}". With the prefix
    // /tmp/t/prefix, "WINEPREFIX={prefix}64" becomes "WINEPREFIX=/tmp/t/prefix64", a new folder
    // beside the 32-bit one.
    for (auto at = details.find("{prefix}"); at != std::string::npos;
         at = details.find("{prefix}")) {
        details.replace(at, 8, prefix.string());
    }
    EXPECT_EQ(result.exit_code, 1);
    // The newlines on both sides tie the text to a complete line, so anything added after the
    // details fails the test.
    EXPECT_THAT(result.output,
                HasSubstr("\nvcruntime: ERROR: Windows registry not available: " + details + "\n"));
    // The log words the same result differently: a dash follows ERROR where the output has a
    // colon.
    EXPECT_THAT(
        test_support::log_messages(logs / "Vireth_Installer.log"),
        Contains("INFO VC++ Runtime check: ERROR - Windows registry not available: " + details));
    // A prefix that was absent must still be absent, and one that was there must still be there.
    EXPECT_EQ(std::filesystem::exists(prefix), c.setup != WineSetup::NO_PREFIX);
    EXPECT_EQ(test_support::read_file(prefix / "system.reg"), registry_before);
}

// The lambda makes the case's name the last part of the test's name. GoogleTest wants these unique
// and free of spaces and punctuation, so a new case needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChecksWithoutWine,
    ::testing::Values(
        MissingWineCase{"WineNotInstalled", WineSetup::NO_WINE,
                        "Wine is not installed (no wine on the PATH); install Wine 8 or newer "
                        "with its 64-bit part (Debian, Ubuntu: sudo apt install wine wine64)"},
        MissingWineCase{"NoPrefixYet", WineSetup::NO_PREFIX,
                        "the Wine prefix {prefix} does not exist yet; create it with: "
                        "WINEPREFIX={prefix} wineboot -i"},
        MissingWineCase{"ThirtyTwoBitPrefix", WineSetup::PREFIX_32BIT,
                        "the Wine prefix {prefix} is a 32-bit prefix, and the game needs a 64-bit "
                        "one; create one with: WINEARCH=win64 WINEPREFIX={prefix}64 wineboot -i, "
                        "and start the installer with that WINEPREFIX"}),
    [](const auto& test) { return std::string(test.param.name); });

// The executable lies two folders below the base and is called Launcher.exe, not main.exe, so the
// search must go deeper than the top folder and know more than one name.
TEST(FindGameCommand, PrintsThePathOrNothing) {
    TempDir base;
    write_file(base / "Games" / "Client" / "Launcher.exe", "MZ");
    const auto found = run_program(TOOL, {"find-game", base.path().string()});
    EXPECT_EQ(found.exit_code, 0);
    EXPECT_EQ(found.output, (base / "Games" / "Client" / "Launcher.exe").string() + "\n");

    TempDir empty;
    const auto none = run_program(TOOL, {"find-game", empty.path().string()});
    // Finding nothing is told by the exit code alone; no message is mixed into the output, where a
    // caller expects a path.
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.output, "");
}

// ---------------------------------------------------------------------------------------------
// run-batch

struct RunBatchCase {
    const char* label;
    const char* body;  // the batch file's commands; nullptr: no batch file at all
    std::vector<std::string> options;
    int exit_code;
    std::string output;  // {path} stands for the batch path

    friend std::ostream& operator<<(std::ostream& stream, const RunBatchCase& c) {
        return stream << c.label;
    }
};

class RunBatchCommand : public ::testing::TestWithParam<RunBatchCase> {};

TEST_P(RunBatchCommand, PrintsTheRunnersResult) {
    const RunBatchCase& c = GetParam();
    TempDir base;
    // The spaces, the ampersand and the parentheses all have a meaning to cmd.exe, so each case
    // also checks that the path is quoted on its way to the batch interpreter.
    const std::filesystem::path batch = base / "Runtime & Tools (x64)" / "install_vcredist.bat";
    // With a null body neither the batch file nor its folder is created, which is the "Missing"
    // case.
    if (c.body) {
        write_file(batch, std::string("@echo off\r\n") + c.body + "\r\n");
    }
    std::vector<std::string> arguments = {"run-batch", batch.string(), "--log-dir",
                                          base.path().string()};
    // The case's own options come after the fixed arguments, so the program must accept options
    // behind the batch path.
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());

    const auto result = run_program(TOOL, arguments);

    std::string expected = c.output;
    // One replacement is enough, as no expected output holds the placeholder twice; 6 is the
    // length of "{path}".
    if (const auto at = expected.find("{path}"); at != std::string::npos) {
        expected.replace(at, 6, batch.string());
    }
    EXPECT_EQ(result.output, expected);
    EXPECT_EQ(result.exit_code, c.exit_code);
    // The log must show which way the run went: an existing batch file was started, a missing one
    // was reported as not found.
    EXPECT_THAT(test_support::log_messages(base / "Vireth_Installer.log"),
                Contains(::testing::HasSubstr(c.body ? "Running installer: " : "not found")));
}

// The code line carries the batch file's own exit code, while the program itself ends with 0 or 1:
// "exit /b 3" gives "code: 3" and exit code 1. Negative codes stand for runs without a result of
// their own, -2 for a timeout and -1 for a missing file. Four pings go out about a second apart,
// so that batch file takes some three seconds and passes the limit of one.
INSTANTIATE_TEST_SUITE_P(
    Results, RunBatchCommand,
    ::testing::Values(RunBatchCase{"Success", "exit /b 0", {}, 0, "result: True\ncode: 0\n"},
                      RunBatchCase{"ExitCode", "exit /b 3", {}, 1, "result: False\ncode: 3\n"},
                      RunBatchCase{"TimeOut",
                                   "ping -n 4 127.0.0.1 >nul",
                                   {"--timeout", "1"},
                                   1,
                                   "result: False\ncode: -2\ntext: Timeout after 1s\n"},
                      RunBatchCase{
                          "Missing",
                          nullptr,
                          {},
                          1,
                          "result: False\ncode: -1\ntext: Batch file not found: {path}\n"}),
    [](const auto& test) { return std::string(test.param.label); });

// ---------------------------------------------------------------------------------------------
// cleanup

TEST(CleanupCommand, ReportsWhatWasRemovedAndLeavesTheGameAlone) {
    TempDir base;
    TempDir logs;
    write_file(base / "vcredist.zip", "zip");
    write_file(base / "directx" / "install_directx.bat", "");
    write_file(base / "main.exe", "MZ");

    const auto result =
        run_program(TOOL, {"cleanup", base.path().string(), "--log-dir", logs.path().string()});

    // The output is compared exactly, so the order counts: the archive first, then the folder,
    // which is named once as a whole and not file by file.
    EXPECT_EQ(result.output, "removed: " + (base / "vcredist.zip").string() +
                                 "\nremoved: " + (base / "directx").string() + "\nresult: True\n");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(std::filesystem::exists(base / "main.exe"));
    EXPECT_THAT(test_support::log_messages(logs / "Vireth_Installer.log"),
                Contains("INFO Cleanup complete"));

    // A second run finds nothing left to remove and still succeeds, so cleanup can be repeated
    // without harm to its result.
    const auto again = run_program(TOOL, {"cleanup", base.path().string()});
    EXPECT_EQ(again.output, "result: True\n");
    EXPECT_EQ(again.exit_code, 0);
}

// ---------------------------------------------------------------------------------------------
// launch

// Whether a process runs main.exe from `folder`, a folder that one test created for itself.
bool is_running_in(const std::filesystem::path& folder) {
    // Matching the last part of the path works whichever way the command line spells the rest, as
    // a Linux or a Windows path. The folder must not end in a separator: its file name would then
    // be empty, and an empty string is found in every command line.
    const std::string unique = folder.filename().string();
    std::error_code error;
    // With the error code passed in, a system without /proc gives an empty loop and the answer
    // false instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Processes are the entries whose names are all digits: "1234" is looked at, "self" is
        // skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // A process may end between the listing and this line. If the file can no longer be
        // opened, the text stays empty and matches nothing.
        std::ifstream stream(entry.path() / "cmdline", std::ios::binary);
        // The kernel separates the arguments with null bytes. The string is built from iterators,
        // not from a C string, so the search also reaches what follows the first null.
        const std::string command_line{std::istreambuf_iterator<char>(stream), {}};
        if (command_line.find(unique) != std::string::npos &&
            command_line.find("main.exe") != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(LaunchCommand, TheGameKeepsRunningAfterTheCommandHasEnded) {
    if (DEMO_GAME.empty() || !std::filesystem::exists(DEMO_GAME)) {
        GTEST_SKIP() << "the stand-in game needs the mingw-w64 cross compiler";
    }
    TempDir base;
    std::filesystem::create_directories(base / "Client");
    std::filesystem::copy_file(DEMO_GAME, base / "Client" / "main.exe");

    const auto result = run_program(TOOL, {"launch", base.path().string()});

    EXPECT_EQ(result.output, "result: True\n");
    EXPECT_EQ(result.exit_code, 0);
    // The command has ended; the game it started is running afterwards (and, without a
    // display, ends by itself a few seconds later).
    EXPECT_TRUE(test_support::wait_until([&] { return is_running_in(base.path()); }));
    // A process in the list does not yet show that the game got as far as its own code. This file
    // does, since the test itself never writes it.
    EXPECT_TRUE(test_support::wait_for_file(base / "Client" / "vireth_game_started.txt"));
}

TEST(LaunchCommand, NoGameExitsWithOne) {
    TempDir base;
    const auto result = run_program(TOOL, {"launch", base.path().string()});
    EXPECT_EQ(result.output, "result: False\n");
    EXPECT_EQ(result.exit_code, 1);
}

// ---------------------------------------------------------------------------------------------
// install-runtime

// While the batch file runs, a person at the terminal sees the time it has taken against its
// limit, as the window shows it.
TEST(InstallRuntimeCommand, ShowsTheInstallersTimeOnItsProgressLine) {
    TempDir base;
    const HttpsTestServer& server = HttpsTestServer::get();
    // The archive goes into the folder the test server serves, so the URL written to config.json
    // below reaches it. Its batch file lasts about three seconds, long enough for the progress
    // line to pass 0:02.
    test_support::make_zip(server.serve_dir() / "ticking-runtime.zip",
                           {{"entries",
                             {{{"name", "install_vcredist.bat"},
                               {"text", "@echo off\r\nping -n 4 127.0.0.1 >nul\r\n"}}}}});
    // The address in config.json makes the program download from the test server.
    write_file(base / "config.json",
               nlohmann::json{{"vcredist_zip_url", server.url("/ticking-runtime.zip")}}.dump());

    // Standard error is a terminal here, not a pipe, because the progress line is meant for a
    // person watching.
    const auto watched = run_with_streams(
        TOOL, {"install-runtime", "vcredist", base.path().string()}, StandardError::TERMINAL);

    EXPECT_EQ(watched.output, "result: True\n");
    EXPECT_THAT(watched.errors, HasSubstr("\rRunning VC++ installer..."));
    // A carriage return moves back to the start of the line, so each update overwrites the last on
    // screen, but the captured text keeps them all. This one reads as two seconds gone of a
    // ten-minute limit.
    EXPECT_THAT(watched.errors,
                ContainsRegex("\rRunning VC\\+\\+ installer\\.\\.\\. 0:02 of 10:00"));
}

// ---------------------------------------------------------------------------------------------
// Help and usage errors

// Every subcommand of the native build.
const char* const SUBCOMMANDS[] = {"checks",          "find-game", "run-batch", "cleanup",
                                   "launch",          "download",  "extract",   "install-client",
                                   "install-runtime", "verify",    "repair",    "publish"};

TEST(VirethEngine, HelpListsEverySubcommandAndExitsWithZero) {
    const auto result = run_with_streams(TOOL, {"--help"}, StandardError::PIPE);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_THAT(result.output, HasSubstr("Usage: vireth-engine"));
    for (const char* subcommand : SUBCOMMANDS) {
        // The line break and indent before the name and the space after it make this match an
        // entry of the list, not a mention of the same word inside some description.
        EXPECT_THAT(result.output, ContainsRegex(std::string("\n  ") + subcommand + " "));
    }
    EXPECT_EQ(result.errors, "");
}

TEST(VirethEngine, EachSubcommandHasHelpOfItsOwn) {
    for (const char* subcommand : SUBCOMMANDS) {
        // Help must win over the check for missing arguments: "launch --help" ends with 0, while
        // "launch" alone is a usage error and ends with 2.
        const auto result = run_with_streams(TOOL, {subcommand, "--help"}, StandardError::PIPE);
        EXPECT_EQ(result.exit_code, 0) << subcommand;
        EXPECT_THAT(result.output, HasSubstr(std::string("Usage: vireth-engine ") + subcommand))
            << subcommand;
        EXPECT_THAT(result.output, HasSubstr("--log-dir DIR")) << subcommand;
        EXPECT_EQ(result.errors, "") << subcommand;
    }
    EXPECT_THAT(run_with_streams(TOOL, {"install-runtime", "-h"}, StandardError::PIPE).output,
                HasSubstr("install-runtime [OPTIONS] RUNTIME BASEDIR"));
}

// The operator's tool: a manifest of the three archives with the client's files, signed so that
// openssl alone checks it, and a release number that must grow.
TEST(PublishCommand, WritesASignedManifestOfTheArchives) {
    TempDir work;
    test_support::make_zip(work / "virethclient.zip",
                           {{"entries", {{{"name", "main.exe"}, {"text", "MZ stand-in"}}}}});
    test_support::make_zip(
        work / "directx.zip",
        {{"entries", {{{"name", "install_directx.bat"}, {"text", "exit /b 0"}}}}});
    const std::string key = std::string(VIRETH_DEMO_KEY_DIR) + "/release-demo-key.pem";
    // Kept in a variable because the same command is run twice, the second time to be refused.
    const std::vector<std::string> arguments = {"publish",
                                                "--key",
                                                key,
                                                "--release",
                                                "7",
                                                "--expires",
                                                "2099-12-31",
                                                (work / "virethclient.zip").string(),
                                                (work / "directx.zip").string(),
                                                "--out",
                                                (work / "site").string()};

    const auto published = run_with_streams(TOOL, arguments, StandardError::PIPE);

    EXPECT_EQ(published.exit_code, 0) << published.errors;
    EXPECT_THAT(published.output, HasSubstr("release: 7\nexpires: 2099-12-31\n"));
    const std::string manifest = test_support::read_file(work / "site" / "release.json");
    // The client archive is described by the files inside it, the DirectX archive under its own
    // name.
    EXPECT_THAT(manifest, HasSubstr("\"path\":\"main.exe\""));
    EXPECT_THAT(manifest, HasSubstr("\"name\":\"directx.zip\""));
    // The public half of the key checks the manifest exactly as it lies on disk, with none of the
    // program's own code involved. With -rawin openssl takes the file itself as the message, not a
    // digest made beforehand.
    const auto checked = run_program_with_errors(
        "openssl", {"pkeyutl", "-verify", "-pubin", "-inkey",
                    std::string(VIRETH_DEMO_KEY_DIR) + "/release-demo-key.pub.pem", "-rawin", "-in",
                    (work / "site" / "release.json").string(), "-sigfile",
                    (work / "site" / "release.json.sig").string()});
    EXPECT_THAT(checked.output, HasSubstr("Signature Verified Successfully"));

    // Release 7 is already in the output folder, and an equal number is not enough: 7 is not above
    // 7, so the run fails.
    const auto again = run_with_streams(TOOL, arguments, StandardError::PIPE);
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_THAT(again.errors, HasSubstr("release 7 is not above release 7 already published"));
    // The refused run must leave the published manifest unchanged to the byte.
    EXPECT_EQ(test_support::read_file(work / "site" / "release.json"), manifest);
}

struct UsageErrorCase {
    const char* label;
    std::vector<std::string> arguments;
    std::string named;  // what the error line must name

    // Prints the case as the command line it stands for, so a failure can be repeated by hand.
    friend std::ostream& operator<<(std::ostream& stream, const UsageErrorCase& c) {
        stream << "vireth-engine";
        for (const std::string& argument : c.arguments) {
            stream << ' ' << argument;
        }
        return stream;
    }
};

class VirethEngineUsageError : public ::testing::TestWithParam<UsageErrorCase> {};

// Exit code 2, nothing on standard output, and one line on standard error that says what was
// wrong.
TEST_P(VirethEngineUsageError, ExitsWithTwoAndSaysWhatWasWrongInOneLine) {
    const UsageErrorCase& c = GetParam();
    const auto result = run_with_streams(TOOL, c.arguments, StandardError::PIPE);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.output, "");
    // The pattern must cover all of standard error, and its middle part excludes line breaks, so a
    // second line or a usage text after the first would fail.
    EXPECT_THAT(result.errors, MatchesRegex("vireth-engine[^\n]*\n"));
    EXPECT_THAT(result.errors, HasSubstr(c.named));
}

// One-letter arguments fill the positional places, so that the faulty option is what is left to
// complain of. The last field is the option when its value is missing or out of range, as for a
// timeout of 0, and the value when it cannot be read, as for "soon" or "2MB".
INSTANTIATE_TEST_SUITE_P(
    Cases, VirethEngineUsageError,
    ::testing::Values(
        UsageErrorCase{"NoSubcommand", {}, "subcommand"},
        UsageErrorCase{"UnknownSubcommand", {"frobnicate", "a"}, "frobnicate"},
        UsageErrorCase{"FindGameWithoutBaseDir", {"find-game"}, "BASEDIR"},
        UsageErrorCase{"LaunchWithoutBaseDir", {"launch"}, "BASEDIR"},
        UsageErrorCase{"UnknownOption", {"checks", "a", "--verbose", "x"}, "--verbose"},
        UsageErrorCase{"OptionWithoutValue", {"checks", "a", "--log-dir"}, "--log-dir"},
        UsageErrorCase{"TimeOutNotANumber", {"run-batch", "a.bat", "--timeout", "soon"}, "soon"},
        UsageErrorCase{"TimeOutZero", {"run-batch", "a.bat", "--timeout", "0"}, "--timeout"},
        UsageErrorCase{"RuntimeWithoutBaseDir", {"install-runtime", "vcredist"}, "BASEDIR"},
        UsageErrorCase{"UnknownRuntime", {"install-runtime", "physx", "base"}, "physx"},
        UsageErrorCase{"RateNotARate", {"download", "u", "d", "--limit-rate", "fast"}, "fast"},
        UsageErrorCase{
            "MirrorNotHttps", {"download", "u", "d", "--mirror", "http://m.example/a"}, "http://"},
        UsageErrorCase{"MirrorWithoutValue", {"repair", "u", "b", "--mirror"}, "--mirror"},
        UsageErrorCase{"RateWithAUnitOfItsOwn", {"repair", "u", "b", "--limit-rate", "2MB"}, "2MB"},
        UsageErrorCase{
            "RateBelowZero", {"install-client", "u", "b", "--limit-rate", "-5K"}, "--limit-rate"},
        UsageErrorCase{"RateWithoutValue",
                       {"install-runtime", "vcredist", "b", "--limit-rate"},
                       "--limit-rate"}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace vireth
