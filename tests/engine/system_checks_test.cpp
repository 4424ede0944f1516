/*
 * Runs the four requirement checks (architecture, VC++ runtime, DirectX DLLs, game files) singly
 * and through run_all_checks, and compares both the returned results and the exact log lines. A
 * common fixture logs to a temporary folder and hands the tests the messages after the header. The
 * facts a check reads are set up first: a substituted architecture probe, registry values, a
 * SystemRoot folder or a tree of small files. Probe, time limit, environment and registry are
 * shared by the whole process, so they have to be put back after a test or the next one would see
 * them.
 */
#include "engine/requirements/system_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "platform/platform.h"
#include "support/log_reader.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/wine_prefix.h"
#ifndef _WIN32
#include "support/as_other_user.h"
#include "support/stand_in_wine.h"
#include "support/wait_until.h"
#endif

namespace vireth {
namespace {

using test_support::log_messages;
using test_support::run_reg;
using test_support::ScopedEnvironment;
using test_support::TempDir;
using test_support::write_file;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The reg tool wants the hive in front of the key, while VC_RUNTIME_KEY holds the path without it.
const std::string VC_KEY = "HKLM\\" + std::string(VC_RUNTIME_KEY);

// Gives a test its own log, so that assertions on the first, last or complete list of messages are
// not disturbed by other tests. Derived fixtures that override SetUp or TearDown must call these
// versions too, because the framework calls just the most derived one.
class SystemChecksTest : public ::testing::Test {
protected:
    void SetUp() override { setup_logging(_log_dir.path()); }
    // Runs before the members are destroyed, so logging stops while _log_dir still exists. The
    // empty probe takes back whatever a test has put in place; without it
    // TheRealMachineIsSixtyFourBit could be judging the facts of an earlier case.
    void TearDown() override {
        stop_logging();
        set_architecture_probe({});
    }
    // The messages after the five header lines.
    std::vector<std::string> logged() const {
        // Needs at least five messages in the file, since begin() + 5 must not pass the end. A
        // header line added to or taken from the logger's start has to be matched here, or nearly
        // every log assertion shifts by one.
        auto messages = log_messages(_log_dir / LOG_FILE_NAME);
        return {messages.begin() + 5, messages.end()};
    }

    TempDir _log_dir;
};

// ---------------------------------------------------------------------------------------------
// Architecture

struct ArchitectureCase {
    // Also becomes the last part of the test's name, so it must be unique in its suite and made of
    // letters and digits.
    const char* name;
    const char* machine;
    int pointer_bits;
    // The upper-case form of machine: "amd64" is expected in the log and in the details as
    // "AMD64".
    const char* logged_machine;
    // Decides three expectations: the status, the word in the last log line and the answer of
    // is_64bit_os.
    CheckStatus expected;
    const char* details;
    // Lets the framework print a failing case by its name instead of as raw bytes.
    friend std::ostream& operator<<(std::ostream& s, const ArchitectureCase& c) {
        return s << c.name;
    }
};

class ArchitectureTest : public SystemChecksTest,
                         public ::testing::WithParamInterface<ArchitectureCase> {};

TEST_P(ArchitectureTest, ResultAndLogLines) {
    const ArchitectureCase& c = GetParam();
    // The probe refers to c without copying it. That holds because the parameter outlives the test
    // body and TearDown removes the probe.
    set_architecture_probe([&c] { return ArchitectureFacts{c.machine, c.pointer_bits}; });
    // The "x86" argument has no influence on the outcome: Amd64 still passes with it and
    // X86Machine still fails.
    const CheckResult result = check_architecture("x86");
    EXPECT_EQ(result.status, c.expected);
    EXPECT_EQ(result.details, c.details);
    EXPECT_EQ(is_64bit_os(), c.expected == CheckStatus::OK);
    const std::string status = c.expected == CheckStatus::OK ? "OK" : "ERROR";
    // ElementsAre allows no further line. For ThirtyTwoBitProcess the four lines carry "Machine:
    // AMD64", "64-bit process: False" and a final ERROR whose details name AMD64.
    EXPECT_THAT(logged(), ElementsAre("INFO Checking system architecture...",
                                      std::string("INFO Machine: ") + c.logged_machine,
                                      std::string("INFO 64-bit process: ") +
                                          (c.pointer_bits == 64 ? "True" : "False"),
                                      "INFO Architecture check: " + status + " - " + c.details));
}

// Passing takes both a known 64-bit machine name and 64-bit pointers. ThirtyTwoBitProcess has the
// right name with 32 bits and fails; Unknown has 64 bits with an empty name and fails as well,
// leaving nothing after "detected: ".
INSTANTIATE_TEST_SUITE_P(
    Machines, ArchitectureTest,
    ::testing::Values(
        ArchitectureCase{"Amd64", "AMD64", 64, "AMD64", CheckStatus::OK, "AMD64"},
        ArchitectureCase{"Arm64", "ARM64", 64, "ARM64", CheckStatus::OK, "ARM64"},
        ArchitectureCase{"LowerCaseName", "amd64", 64, "AMD64", CheckStatus::OK, "AMD64"},
        ArchitectureCase{"X86Machine", "x86", 32, "X86", CheckStatus::ERROR,
                         "64-bit Windows required (detected: X86)"},
        ArchitectureCase{"ThirtyTwoBitProcess", "AMD64", 32, "AMD64", CheckStatus::ERROR,
                         "64-bit Windows required (detected: AMD64)"},
        ArchitectureCase{"Unknown", "", 64, "", CheckStatus::ERROR,
                         "64-bit Windows required (detected: )"}),
    [](const auto& test) { return std::string(test.param.name); });

// No probe is set, so this asks the machine that runs the tests and needs a 64-bit build on a
// 64-bit system.
TEST_F(SystemChecksTest, TheRealMachineIsSixtyFourBit) {
    EXPECT_TRUE(is_64bit_os());
    EXPECT_EQ(check_architecture().status, CheckStatus::OK);
}

TEST_F(SystemChecksTest, AnArchitectureErrorSkipsEveryOtherProbe) {
    set_architecture_probe([] { return ArchitectureFacts{"x86", 32}; });
    // The base folder does not exist. Had the game search run, it would have left an error line in
    // the log.
    const CheckResults results =
        run_all_checks(read_settings(DEFAULT_CONFIG), _log_dir / "absent base");
    EXPECT_EQ(results[Requirement::ARCHITECTURE].details,
              "64-bit Windows required (detected: X86)");
    // Skipped requirements are filled with ERROR and a reason instead of being left unset, so a
    // caller can show a text for them.
    for (const Requirement requirement :
         {Requirement::VC_RUNTIME, Requirement::DIRECTX, Requirement::GAME_FILES}) {
        EXPECT_EQ(results[requirement].status, CheckStatus::ERROR);
        EXPECT_EQ(results[requirement].details, "Skipped - architecture check failed");
    }
    const auto messages = logged();
    EXPECT_EQ(messages.front(), "INFO Starting system checks...");
    EXPECT_EQ(messages.back(), "WARNING Architecture check failed - skipping remaining checks");
    // Six is the start line, the four lines of the architecture check and the closing warning.
    EXPECT_EQ(messages.size(), 6u) << "only the architecture probe ran";
    // The skipped checks count as errors too, hence the list equals all requirements in their
    // usual order.
    EXPECT_EQ(get_error_checks(results),
              std::vector<Requirement>(ALL_REQUIREMENTS.begin(), ALL_REQUIREMENTS.end()));
}

// ---------------------------------------------------------------------------------------------
// VC++ runtime in the registry

struct RegistryCase {
    const char* name;
    std::vector<std::string> add_64;  // reg add arguments after the value name; empty: nothing
    // The same form as add_64, written to the 32-bit view. Both lists may be empty, which leaves
    // the key absent.
    std::vector<std::string> add_32;
    CheckStatus expected;
    std::vector<std::string> expected_lines;  // besides the start line, in order
    friend std::ostream& operator<<(std::ostream& s, const RegistryCase& c) { return s << c.name; }
};

// Works on the registry itself, so the key is deleted before a case, in case something left one
// behind, and again afterwards. Both views are cleared, because a value remaining in either could
// turn a MISSING case into OK.
class VcRuntimeTest : public SystemChecksTest, public ::testing::WithParamInterface<RegistryCase> {
protected:
    void SetUp() override {
        SystemChecksTest::SetUp();
        clear();
    }
    // Undoes SetUp in reverse: the key goes first, then the base class stops the log.
    void TearDown() override {
        clear();
        SystemChecksTest::TearDown();
    }
    // The exit codes are ignored on purpose of the call: deleting a key that is absent fails, and
    // absence is the state wanted.
    static void clear() {
        run_reg({"delete", VC_KEY, "/f", "/reg:64"});
        run_reg({"delete", VC_KEY, "/f", "/reg:32"});
    }
    // Writes the value Installed into one view. ASSERT_EQ returns from this function alone, so
    // after a failed write the test body goes on and its own expectations fail too.
    static void add(const std::vector<std::string>& type_and_data, const char* view) {
        if (type_and_data.empty()) {
            return;
        }
        std::vector<std::string> arguments = {"add", VC_KEY, "/v", "Installed"};
        // For DWORD_1 the finished call reads: add, the key, /v Installed /t REG_DWORD /d 1 /f
        // /reg:64. The /f overwrites without a question, which would otherwise wait for input.
        arguments.insert(arguments.end(), type_and_data.begin(), type_and_data.end());
        arguments.insert(arguments.end(), {"/f", view});
        ASSERT_EQ(run_reg(arguments), 0);
    }
};

TEST_P(VcRuntimeTest, ReadsBothViews) {
    const RegistryCase& c = GetParam();
    add(c.add_64, "/reg:64");
    add(c.add_32, "/reg:32");
    const CheckResult result = check_vc_runtime();
    EXPECT_EQ(result.status, c.expected);
    EXPECT_EQ(result.details, c.expected == CheckStatus::OK ? "" : "VC++ 2015-2022 x64 not found");
    auto messages = logged();
    // Ends the test on an empty list, since front() and erase(begin()) below need an element.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "INFO Checking VC++ 2015-2022 Redistributable...");
    messages.erase(messages.begin());
    // The system's own text follows "failed: "; compare up to there.
    for (std::string& message : messages) {
        // "check failed: " is 14 characters long. A size above at + 14 proves that some
        // description follows, and resizing to at + 13 keeps the text up to the colon and drops
        // the blank, giving "DEBUG 64-bit registry check failed:".
        if (const auto at = message.find("check failed: "); at != std::string::npos) {
            EXPECT_GT(message.size(), at + 14) << "the system's description is given";
            message.resize(at + 13);
        }
    }
    EXPECT_EQ(messages, c.expected_lines);
}

const std::vector<std::string> DWORD_1 = {"/t", "REG_DWORD", "/d", "1"};
const std::vector<std::string> DWORD_0 = {"/t", "REG_DWORD", "/d", "0"};
// The digit 1 stored as a string, which must not count as installed although it looks the same
// when printed.
const std::vector<std::string> TEXT_1 = {"/t", "REG_SZ", "/d", "1"};
// A wider integer type than the usual DWORD; its value 1 does count.
const std::vector<std::string> QWORD_1 = {"/t", "REG_QWORD", "/d", "1"};
const std::string MISSING_LINE = "INFO VC++ Runtime check: MISSING - VC++ 2015-2022 x64 not found";

// The 64-bit view is asked first and a hit there ends the search: OneIn64BitView expects no line
// about the empty 32-bit view. A value that is readable but not a numeric 1 is passed over
// silently, so ZeroIn64OneIn32 goes straight to the 32-bit hit and DigitAsTextInBoth logs just the
// MISSING line. A key that cannot be opened leaves one DEBUG line per view.
INSTANTIATE_TEST_SUITE_P(
    Values, VcRuntimeTest,
    ::testing::Values(
        RegistryCase{"OneIn64BitView",
                     DWORD_1,
                     {},
                     CheckStatus::OK,
                     {"INFO VC++ found via 64-bit registry view", "INFO VC++ Runtime check: OK"}},
        RegistryCase{"ZeroIn64OneIn32",
                     DWORD_0,
                     DWORD_1,
                     CheckStatus::OK,
                     {"INFO VC++ found via 32-bit registry view", "INFO VC++ Runtime check: OK"}},
        RegistryCase{"DigitAsTextInBoth", TEXT_1, TEXT_1, CheckStatus::MISSING, {MISSING_LINE}},
        RegistryCase{"KeyMissing",
                     {},
                     {},
                     CheckStatus::MISSING,
                     {"DEBUG 64-bit registry check failed:", "DEBUG 32-bit registry check failed:",
                      MISSING_LINE}},
        RegistryCase{"QwordOne",
                     QWORD_1,
                     {},
                     CheckStatus::OK,
                     {"INFO VC++ found via 64-bit registry view", "INFO VC++ Runtime check: OK"}}),
    [](const auto& test) { return std::string(test.param.name); });

#ifndef _WIN32
TEST_F(SystemChecksTest, WithoutAPrefixTheRegistryIsUnavailableAndNoneIsCreated) {
    // Lies inside the temporary log folder and is not created, so its absence is certain.
    const std::filesystem::path absent_prefix = _log_dir / "no-prefix";
    const ScopedEnvironment prefix("WINEPREFIX", absent_prefix.string());
    EXPECT_FALSE(has_winreg());
    const CheckResult result = check_vc_runtime();
    // ERROR and not MISSING: with no registry to read, nothing is known about the runtime. The
    // details give the command that creates the prefix.
    EXPECT_EQ(result.status, CheckStatus::ERROR);
    const std::string details =
        "Windows registry not available: the Wine prefix " + absent_prefix.string() +
        " does not exist yet; create it with: WINEPREFIX=" + absent_prefix.string() +
        " wineboot -i";
    EXPECT_EQ(result.details, details);
    EXPECT_THAT(logged(), Contains("INFO VC++ Runtime check: ERROR - " + details));
    // Starting Wine creates a missing prefix as a side effect, so the check has to notice the
    // absence before it runs any Wine program.
    EXPECT_FALSE(std::filesystem::exists(absent_prefix));
}

// A wineserver that never answers must neither hang the check nor the close that stops it.
class UnresponsiveWineChecks : public SystemChecksTest {
protected:
    // Puts the time limit back to its default, or the 300 ms of one test would also bind later
    // ones.
    void TearDown() override {
        set_registry_read_time_limit({});
        SystemChecksTest::TearDown();
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the silent Wine stands
    // in for the whole test.
    const test_support::UnresponsiveWine _wine;
    TempDir _base;
};

TEST_F(UnresponsiveWineChecks, TheVcCheckGivesUpAtTheTimeLimitWithoutAskingTheOtherView) {
    // Short enough to keep the test quick; the same number must appear in the details and in the
    // log.
    set_registry_read_time_limit(std::chrono::milliseconds(300));
    const CheckResult result = check_vc_runtime();
    EXPECT_EQ(result.status, CheckStatus::ERROR);
    EXPECT_EQ(result.details,
              "Wine did not answer within 300 ms; its wineserver may hang: end it with "
              "wineserver -k (same WINEPREFIX) and check again");
    // One started process proves that the 32-bit view was not tried. A silent wineserver would
    // hold up both views alike, and the total wait would double to 600 ms.
    EXPECT_EQ(_wine.started().size(), 1u) << "the 32-bit view would wait as long again";
    EXPECT_THAT(logged(), ElementsAre("INFO Checking VC++ 2015-2022 Redistributable...",
                                      "WARNING 64-bit registry check gave up: Wine's reg did not "
                                      "answer within 300 ms",
                                      "INFO VC++ Runtime check: ERROR - " + result.details));
}

TEST_F(UnresponsiveWineChecks, AStopEndsTheRunningChecksAndFillsTheRest) {
    StopSource stop;
    // Asks for the stop once a Wine process has been started, which puts it in the middle of the
    // VC++ check. A stop requested earlier could fall before that check, and its result would then
    // read differently.
    std::thread stopper([&] {
        test_support::wait_until([&] { return !_wine.started().empty(); });
        stop.request_stop();
    });
    const CheckResults results =
        run_all_checks(read_settings(DEFAULT_CONFIG), _base.path(), stop.get_token());
    // A std::thread must be joined before it is destroyed, otherwise the program is terminated.
    stopper.join();
    EXPECT_EQ(results[Requirement::ARCHITECTURE].status, CheckStatus::OK);
    // The three outcomes follow from the moment of the stop: architecture was already finished,
    // the VC++ check was interrupted, and the two after it had not begun. The interrupted one has
    // its own text, "Check stopped".
    EXPECT_EQ(results[Requirement::VC_RUNTIME].text(), "Error: Check stopped");
    EXPECT_EQ(results[Requirement::DIRECTX].text(), "Error: Stopped before this check ran");
    EXPECT_EQ(results[Requirement::GAME_FILES].text(), "Error: Stopped before this check ran");
    // Stopping must also end the child process, not merely return while it runs on.
    EXPECT_FALSE(_wine.any_running());
    EXPECT_THAT(logged(), Contains("INFO System checks stopped"));
    EXPECT_THAT(logged(), Not(Contains("INFO System checks complete")));
}
#endif

// ---------------------------------------------------------------------------------------------
// DirectX DLLs, under a SystemRoot of our own

class DirectxTest : public SystemChecksTest {
protected:
    // Two bytes are enough, as the check looks for the presence of a name and does not load the
    // file.
    void put(const std::string& folder, const std::string& name) {
        write_file(_root / folder / name, "MZ");
    }
    // Must be declared before _system_root: members are initialised in this order, and the next
    // one reads the path. Destruction runs the other way, so the environment lets go of the folder
    // before it is removed.
    TempDir _root;
    ScopedEnvironment _system_root{"SystemRoot", _root.path().string()};
};

// Two names more than the five a message lists, so the same list serves for the shortened and the
// full form.
const std::vector<std::string> SEVEN = {"d3dx9_24.dll", "d3dx9_25.dll", "d3dx9_26.dll",
                                        "d3dx9_27.dll", "d3dx9_28.dll", "d3dx9_29.dll",
                                        "d3dx9_30.dll"};

TEST_F(DirectxTest, SevenMissingShowFiveAndTheRest) {
    // System32 exists but is empty. SysWOW64 is not created, yet its path is still logged below.
    std::filesystem::create_directories(_root / "System32");
    const CheckResult result = check_directx(SEVEN);
    EXPECT_EQ(result.status, CheckStatus::MISSING);
    // Five names are written out and 7 - 5 = 2 are counted in the bracket. The log, by contrast,
    // has a DEBUG line for a missing DLL.
    EXPECT_EQ(result.details,
              "Missing: d3dx9_24.dll, d3dx9_25.dll, d3dx9_26.dll, d3dx9_27.dll, d3dx9_28.dll "
              "(and 2 more)");
    const auto messages = logged();
    EXPECT_EQ(messages.front(), "INFO Checking DirectX DLLs (7 files)...");
    EXPECT_EQ(messages[1], "DEBUG System32 path: " + path_to_utf8(_root / "System32"));
    EXPECT_EQ(messages[2], "DEBUG SysWOW64 path: " + path_to_utf8(_root / "SysWOW64"));
    EXPECT_EQ(messages[3], "DEBUG Missing DLL: d3dx9_24.dll");
    EXPECT_EQ(messages.back(), "INFO DirectX check: MISSING - " + result.details);
}

TEST_F(DirectxTest, ExactlyFiveMissingHaveNoBracket) {
    // One file in either folder leaves 7 - 2 = 5 missing, the largest number shown without a
    // bracket.
    put("System32", SEVEN[0]);
    put("SysWOW64", SEVEN[1]);
    const CheckResult result = check_directx(SEVEN);
    EXPECT_EQ(result.details,
              "Missing: d3dx9_26.dll, d3dx9_27.dll, d3dx9_28.dll, d3dx9_29.dll, d3dx9_30.dll");
    EXPECT_THAT(logged(), Contains("DEBUG Found DLL: d3dx9_25.dll"));
}

TEST_F(DirectxTest, ADllOnlyInSysWow64CountsAsPresent) {
    // Neither folder holds both files, so the result is OK only if the two are searched together.
    put("System32", "d3dx9_24.dll");
    put("SysWOW64", "d3dx9_25.dll");
    const CheckResult result = check_directx({"d3dx9_24.dll", "d3dx9_25.dll"});
    EXPECT_EQ(result.status, CheckStatus::OK);
    EXPECT_EQ(result.details, "");
    EXPECT_EQ(logged().back(), "INFO DirectX check: OK - All 2 DLLs present");
}

TEST_F(DirectxTest, WithoutSysWow64OnlySystem32IsConsulted) {
    put("System32", "d3dx9_24.dll");
    // The second name appears twice in the list, and names are not made unique: both entries are
    // reported.
    const CheckResult result = check_directx({"d3dx9_24.dll", "d3dx9_25.dll", "d3dx9_25.dll"});
    EXPECT_EQ(result.status, CheckStatus::MISSING);
    EXPECT_EQ(result.details, "Missing: d3dx9_25.dll, d3dx9_25.dll")
        << "a repeated name counts twice";
}

TEST_F(DirectxTest, AnEmptyListIsOk) {
    // With nothing to look for, nothing can be missing, so the result is OK even though neither
    // system folder exists here.
    const CheckResult result = check_directx({});
    EXPECT_EQ(result.status, CheckStatus::OK);
    EXPECT_EQ(result.details, "");
    EXPECT_THAT(logged(), ElementsAre("INFO Checking DirectX DLLs (0 files)...",
                                      HasSubstr("System32 path"), HasSubstr("SysWOW64 path"),
                                      "INFO DirectX check: OK - All 0 DLLs present"));
}

TEST_F(DirectxTest, FoldersAndNamesMatchWithoutRegardToCase) {
    // Wine keeps its system folders in lower case; Windows finds them whatever the case.
    put("system32", "D3DX9_24.DLL");
    // The case differs in the folder on disk, in the file on disk and in the name asked for. On a
    // case-sensitive file system the check must therefore compare names itself, as opening the
    // exact path would fail.
    put("syswow64", "d3dx9_25.dll");
    const CheckResult result = check_directx({"d3dx9_24.dll", "D3DX9_25.dll"});
    EXPECT_EQ(result.status, CheckStatus::OK) << result.details;
}

// ---------------------------------------------------------------------------------------------
// Game files

struct GameCase {
    const char* name;
    std::vector<std::string> files;  // relative paths with '/'; a trailing '/' makes a folder
    // How the game was found, best first: 1 is main.exe in the base folder, 2 Launcher.exe there,
    // 3 main.exe in a subfolder, 4 Launcher.exe in a subfolder, and 0 means not found.
    int level;
    // Written with backslashes on Linux as well, and empty when level is 0.
    std::string relative_path;
    std::string details;
    friend std::ostream& operator<<(std::ostream& s, const GameCase& c) { return s << c.name; }
};

// Entries must not be empty, because back() needs a character. Parent folders are not listed
// separately: "Game/Bin/main.exe" relies on write_file to create Game and Bin.
void build_tree(const std::filesystem::path& base, const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        if (file.back() == '/') {
            std::filesystem::create_directories(base / file);
        } else {
            write_file(base / file, "MZ");
        }
    }
}

class GameFilesTest : public SystemChecksTest, public ::testing::WithParamInterface<GameCase> {
protected:
    TempDir _base;
};

TEST_P(GameFilesTest, FindsTheRightExecutable) {
    const GameCase& c = GetParam();
    build_tree(_base.path(), c.files);
    const GameExecutable game = find_game_executable(_base.path());
    EXPECT_EQ(game.level, c.level);
    EXPECT_EQ(game.relative_path, c.relative_path);
    // An empty error is what separates a search that found nothing from one that failed; both have
    // level 0.
    EXPECT_TRUE(game.error.empty()) << game.error;
    const CheckResult result = check_game_files(_base.path());
    EXPECT_EQ(result.status, c.level ? CheckStatus::OK : CheckStatus::MISSING);
    EXPECT_EQ(result.details, c.details);
    const auto messages = logged();
    EXPECT_EQ(messages.front(), "INFO Checking game files in: " + path_to_utf8(_base.path()));
    // Levels 3 and 4 add a line naming the subfolder path, placed directly after the start line.
    // Finds in the base folder have no such line.
    if (c.level >= 3) {
        EXPECT_EQ(messages[1], "INFO Found " + game.name + " in subdirectory: " + c.relative_path);
    }
    EXPECT_EQ(messages.back(), "INFO Game Files check: " + std::string(c.level ? "OK" : "MISSING") +
                                   " - " + c.details);
    if (game.found()) {
        EXPECT_TRUE(std::filesystem::exists(game.path)) << game.path;
    }
}

// The base folder wins over subfolders, even with the lesser name: Launcher.exe there beats
// A/main.exe. Below the base, main.exe wins regardless of depth, so A/X/main.exe beats
// B/Launcher.exe. The search goes two folders down, which leaves Game/Bin/x64/main.exe out and
// lets Client/Launcher.exe win in LauncherWhenMainIsTooDeep. AFolderNamedMainExe shows that the
// name's existence is enough; its type is not examined.
INSTANTIATE_TEST_SUITE_P(
    Trees, GameFilesTest,
    ::testing::Values(
        GameCase{"MainInBase", {"main.exe", "Launcher.exe"}, 1, "main.exe", "main.exe found"},
        GameCase{"LauncherInBaseBeatsMainBelow",
                 {"A/main.exe", "Launcher.exe"},
                 2,
                 "Launcher.exe",
                 "Launcher.exe found"},
        GameCase{"TwoFoldersDown",
                 {"Game/Bin/main.exe"},
                 3,
                 "Game\\Bin\\main.exe",
                 "main.exe found in Game\\Bin"},
        GameCase{"ThreeFoldersDownDoesNotCount",
                 {"Game/Bin/x64/main.exe"},
                 0,
                 "",
                 "main.exe or Launcher.exe not found"},
        GameCase{"MainTwoDownBeatsLauncherOneDown",
                 {"B/Launcher.exe", "A/X/main.exe"},
                 3,
                 "A\\X\\main.exe",
                 "main.exe found in A\\X"},
        GameCase{"LauncherWhenMainIsTooDeep",
                 {"Client/Launcher.exe", "Client/Bin/x64/main.exe"},
                 4,
                 "Client\\Launcher.exe",
                 "Launcher.exe found in Client"},
        GameCase{"AFolderNamedMainExe", {"main.exe/"}, 1, "main.exe", "main.exe found"},
        GameCase{
            "NothingAtAll", {"Client/readme.txt"}, 0, "", "main.exe or Launcher.exe not found"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(SystemChecksTest, SubfoldersAreWalkedInListingOrderDepthFirst) {
    TempDir base;
    build_tree(base.path(), {"A/X/main.exe", "B/main.exe"});
    // The first folder the file system lists is walked completely before the other one.
    std::string first_listed;
    // The standard leaves the order of directory entries open, so the test asks the file system
    // instead of assuming that A comes first.
    for (const auto& entry : std::filesystem::directory_iterator(base.path())) {
        first_listed = path_to_utf8(entry.path().filename());
        break;
    }
    const GameExecutable game = find_game_executable(base.path());
    // If A is listed first, the deeper A\X\main.exe wins over B\main.exe. A search level by level
    // would choose B in both orders.
    EXPECT_EQ(game.relative_path, first_listed == "A" ? "A\\X\\main.exe" : "B\\main.exe");
}

TEST_F(SystemChecksTest, AFailingWalkIsLoggedAndCountsAsMissing) {
    const std::filesystem::path absent = _log_dir / "absent";
    const GameExecutable game = find_game_executable(absent);
    // A failed search yields a result with an error text, and check_game_files turns it into
    // MISSING instead of ERROR, with the cause kept in the log.
    EXPECT_FALSE(game.found());
    EXPECT_FALSE(game.error.empty());
    const CheckResult result = check_game_files(absent);
    EXPECT_EQ(result.status, CheckStatus::MISSING);
    EXPECT_THAT(logged(), Contains(HasSubstr("ERROR Error searching for game files: ")));
}

#ifdef _WIN32
TEST_F(SystemChecksTest, NamesMatchWithoutRegardToCaseOnWindows) {
    TempDir base;
    build_tree(base.path(), {"Client/MAIN.EXE"});
    const GameExecutable game = find_game_executable(base.path());
    // Level 3 means that MAIN.EXE was taken for main.exe one folder down.
    EXPECT_EQ(game.level, 3);
    EXPECT_EQ(game.relative_folder, "Client");
}
#else
TEST_F(SystemChecksTest, ALinkToAFolderIsNotEntered) {
    TempDir base;
    TempDir elsewhere;
    build_tree(elsewhere.path(), {"main.exe"});
    // Through the link, main.exe would be one folder below the base and well within the depth
    // searched, so not finding it can only come from the link being left alone.
    std::filesystem::create_directory_symlink(elsewhere.path(), base / "Linked");
    EXPECT_FALSE(find_game_executable(base.path()).found());
}

// The search as an ordinary user sees it: root may list any folder, so a child process drops
// to the unprivileged user first.
std::string relative_path_found_as_unprivileged_user(const std::filesystem::path& base) {
    // Looks up the other user only when running as root. Otherwise the pointer is null, as the
    // present user is already an ordinary one whom folder permissions bind.
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    return test_support::answer_in_child(nobody, [&base] {
        // The child can answer with text alone, so an error is folded into the same string. Its
        // "error: " prefix cannot be mistaken for the expected path.
        const GameExecutable game = find_game_executable(base);
        return game.error.empty() ? game.relative_path : "error: " + game.error;
    });
}

TEST_F(SystemChecksTest, AFolderThatCannotBeListedIsSkipped) {
    TempDir base;
    build_tree(base.path(), {"Locked/Inner/main.exe", "Open/Inner/main.exe"});
    // Without any permission the folder can be neither listed nor entered by an ordinary user.
    std::filesystem::permissions(base / "Locked", std::filesystem::perms::none);
    const std::string found = relative_path_found_as_unprivileged_user(base.path());
    // The rights come back before the expectation and before base is destroyed, since an unlisted
    // folder could not be emptied for removal.
    std::filesystem::permissions(base / "Locked", std::filesystem::perms::owner_all);
    EXPECT_EQ(found, "Open\\Inner\\main.exe");
}

TEST_F(SystemChecksTest, NamesMatchAsTheFileSystemComparesThem) {
    TempDir base;
    build_tree(base.path(), {"Client/MAIN.EXE"});
    // Unlike the DirectX check, which matches names in any case on Linux too, the game search
    // leaves the comparison to the file system.
    EXPECT_FALSE(find_game_executable(base.path()).found()) << "Linux names are case-sensitive";
}
#endif

// ---------------------------------------------------------------------------------------------
// The whole run and the summaries

TEST_F(SystemChecksTest, RunAllChecksGivesFourResultsInOrder) {
    TempDir base;
    TempDir root;
    // An own SystemRoot keeps the DirectX result independent of the machine running the test.
    std::filesystem::create_directories(root / "System32");
    const ScopedEnvironment system_root("SystemRoot", root.path().string());
    ConfigMap config = DEFAULT_CONFIG;
    // An empty list makes the DirectX check pass without any DLL files.
    config["directx_dlls"] = nlohmann::ordered_json::array();
    config["required_arch"] = "x86";
    build_tree(base.path(), {"main.exe"});
    // The VC++ result is left out of the expectations, as no registry state is prepared here.
    const CheckResults results = run_all_checks(read_settings(config), base.path());
    EXPECT_EQ(results[Requirement::ARCHITECTURE].status, CheckStatus::OK)
        << "required_arch changes nothing";
    EXPECT_EQ(results[Requirement::DIRECTX].status, CheckStatus::OK);
    EXPECT_EQ(results[Requirement::GAME_FILES].details, "main.exe found");
    EXPECT_EQ(logged().back(), "INFO System checks complete");
}

TEST(CheckSummaries, PassedMissingAndErrorKeys) {
    CheckResults results;
    results[Requirement::ARCHITECTURE] = {CheckStatus::OK, "AMD64"};
    results[Requirement::VC_RUNTIME] = {CheckStatus::MISSING, "x"};
    // Empty details shorten the text to "Error", with no colon after it, whereas "x" above gives
    // "Missing: x".
    results[Requirement::DIRECTX] = {CheckStatus::ERROR, ""};
    results[Requirement::GAME_FILES] = {CheckStatus::MISSING, ""};
    EXPECT_FALSE(all_checks_passed(results));
    EXPECT_FALSE(all_checks_passed(CheckResults{})) << "a check that has not run has not passed";
    CheckResults passed;
    for (const Requirement requirement : ALL_REQUIREMENTS) {
        passed[requirement] = {CheckStatus::OK, ""};
    }
    EXPECT_TRUE(all_checks_passed(passed));
    // The keys come in the order of the requirements, and errors are kept out: DIRECTX appears in
    // the other list alone.
    EXPECT_EQ(get_missing_checks(results),
              (std::vector<Requirement>{Requirement::VC_RUNTIME, Requirement::GAME_FILES}));
    EXPECT_EQ(get_error_checks(results), (std::vector<Requirement>{Requirement::DIRECTX}));
    EXPECT_EQ(results[Requirement::VC_RUNTIME].text(), "Missing: x");
    EXPECT_EQ(results[Requirement::DIRECTX].text(), "Error");
    EXPECT_EQ(display_value(CheckStatus::WAITING), "Waiting...");
}

}  // namespace
}  // namespace vireth
