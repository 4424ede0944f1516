// Start-up as a user meets it: the real executable copied into a fresh base directory.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "engine/core/game_folder_lock.h"
#include "engine/core/logger.h"
#include "support/log_reader.h"
#include "support/process_runner.h"
#include "support/stand_in_wine.h"
#include "support/temp_dir.h"

namespace vireth {
namespace {

using test_support::log_messages;
using test_support::read_file;
using test_support::run_program;
using test_support::TempDir;
using test_support::write_file;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Runs the real executable as a separate process in a temporary folder and judges it by exit code,
// console output, log and the files left behind. A test first writes config.json, and sometimes a
// lock or archives, because the program takes these from the folder it lies in. `run` is for
// starts that end by themselves; the window helpers are for those that would stay open. Afterwards
// log_messages gives the log as records such as "INFO text", which are matched by position where
// order matters and by search elsewhere.
class InstalledCopy : public ::testing::Test {
protected:
    // The program is copied, not run in place, so that its configuration, lock and log land in
    // this test's folder.
    void SetUp() override {
        std::filesystem::copy_file(VIRETH_INSTALLER_EXE, _base / "vireth-installer");
    }
    // Waits for the program to end, so the start must fail before a window or box opens.
    // `environment` takes NAME=value entries such as "DISPLAY=:4711".
    test_support::ProcessResult run(const std::vector<std::string>& environment = {}) {
        return run_program(_base / "vireth-installer", {}, environment);
    }
    // For a configuration that lets start-up reach the window.
    test_support::ProcessResult run_to_window() {
        return test_support::run_window_until_displayed(_base / "vireth-installer", log_path());
    }
    std::filesystem::path log_path() const { return _base / LOG_FILE_NAME; }

    // GoogleTest builds a new fixture for each test, so each gets a new folder and a log that
    // holds only its own starts.
    TempDir _base;
};

TEST_F(InstalledCopy, TopLevelArrayEndsWithFatalErrorAndExitCodeOne) {
    // Well-formed JSON, but an array where an object is expected. That is fatal, whereas a syntax
    // error only falls back to the defaults, as MalformedConfigWarnsAndRunsOnDefaults shows.
    write_file(_base / "config.json", "[1]");
    const auto result = run();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.output, StartsWith("Fatal error: "));
    EXPECT_THAT(result.output, HasSubstr("array"));
    const auto messages = log_messages(log_path());
    EXPECT_THAT(messages, Contains("INFO Vireth Installer started"));
    EXPECT_THAT(messages, Contains("INFO Vireth Installer Application Starting"));
    EXPECT_THAT(messages, Contains("ERROR Fatal error in main"));
    const auto fatal = std::find(messages.begin(), messages.end(), "ERROR Fatal error in main");
    ASSERT_NE(fatal + 1, messages.end());
    EXPECT_THAT(*(fatal + 2), HasSubstr("ConfigError")) << "the trace names the failure";
}

TEST_F(InstalledCopy, InvalidUtf8IsFatalToo) {
    // The byte 0xFF occurs nowhere in valid UTF-8, so the file cannot be read as text at all, and
    // start-up ends instead of using defaults.
    write_file(_base / "config.json", "{\"require_admin\": \"\xFF\"}");
    const auto result = run();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.output, StartsWith("Fatal error: "));
}

TEST_F(InstalledCopy, WritesBannerAndSummaryWithCrLf) {
    write_file(_base / "config.json", R"({"require_admin": false, "directx_dlls": ["a", "b"]})");
    const auto result = run_to_window();
    // A start with nothing to warn about leaves the console empty.
    EXPECT_EQ(result.output, "");
    const auto messages = log_messages(log_path());
    // Guards the fixed indexes below: the highest of them, 14, needs 15 records.
    ASSERT_GE(messages.size(), 15u);
    // Records 0 to 4 come before the banner and are not looked at here. A new record ahead of the
    // banner shifts every index from here on.
    EXPECT_EQ(messages[5], std::string("INFO ") + RULE_LINE);
    EXPECT_EQ(messages[6], "INFO Vireth Installer Application Starting");
    // The program logs its folder with links resolved, so the expected path is made canonical too.
    EXPECT_EQ(messages[7],
              "INFO Base directory: " + std::filesystem::canonical(_base.path()).string());
    EXPECT_THAT(messages[8], StartsWith("INFO Runtime: Qt 6."));
    EXPECT_EQ(messages[9], std::string("INFO ") + RULE_LINE);
    EXPECT_EQ(messages[10], "INFO Configuration loaded successfully");
    EXPECT_THAT(messages[11], StartsWith("INFO Client URL: https://"));
    // The two names "a" and "b" in the configuration give the count 2.
    EXPECT_EQ(messages[12], "INFO DirectX DLLs to check: 2");
    EXPECT_EQ(messages[13], "INFO Require admin: False");
    EXPECT_EQ(messages[14], "INFO Screen dim enabled: True");
    ASSERT_GE(messages.size(), 16u);
    EXPECT_EQ(messages[15], "INFO Admin check disabled in config")
        << "the gate follows the summary";
    // Line ends are checked on the raw bytes. Each record ending in CR LF adds one to both counts;
    // a single bare LF would make them differ.
    const std::string raw = read_file(log_path());
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), std::count(raw.begin(), raw.end(), '\r'));
}

TEST_F(InstalledCopy, MalformedConfigWarnsAndRunsOnDefaults) {
    // The comma before the closing brace is the error. Counting from 1, the comma is column 24 and
    // the brace, where the parser gives up, is column 25, the position expected in the log below.
    write_file(_base / "config.json", "{\"require_admin\": false,}");
    const auto result = run_to_window();
    EXPECT_THAT(result.output, StartsWith("Warning: Failed to load config.json: "));
    EXPECT_THAT(result.output, HasSubstr("\nUsing default configuration\n"));
    const auto messages = log_messages(log_path());
    // The file said false before the error came, so True shows that the whole file is dropped and
    // no part of it is kept.
    EXPECT_THAT(messages, Contains("INFO Require admin: True"));
    // The log says so as an error, and where, never that the file was loaded.
    EXPECT_THAT(messages, Contains(StartsWith("ERROR config.json could not be used: parse error "
                                              "at line 1, column 25")));
    EXPECT_THAT(messages, Contains("INFO Using the default configuration"));
    EXPECT_THAT(messages, Not(Contains("INFO Configuration loaded successfully")));
}

TEST_F(InstalledCopy, AnUnknownKeyIsWarnedAboutWithTheNearestKnownOne) {
    // The key lacks only the "zip_" of the known client_zip_sha256, which makes that the nearest
    // name to suggest.
    write_file(_base / "config.json", R"({"require_admin": false, "client_sha256": "00"})");
    run_to_window();
    EXPECT_THAT(log_messages(log_path()),
                Contains("WARNING Unknown configuration key 'client_sha256' is ignored; did you "
                         "mean 'client_zip_sha256'?"));
}

TEST_F(InstalledCopy, UnwritableLogStillStarts) {
    // A folder in the log's place makes opening the file fail for every user, root included, whom
    // file permissions would not stop.
    std::filesystem::create_directories(_base / LOG_FILE_NAME);
    write_file(_base / "config.json", R"({"require_admin": false})");
    // The usual log path is a folder here, so the helper is given the name of a file that does not
    // exist.
    const auto result =
        test_support::run_window_until_displayed(_base / "vireth-installer", _base / "none.log", 3);
    EXPECT_THAT(result.output, StartsWith("Warning: Could not create log file: "));
    // 1 is the exit code of the fatal starts above; the test asks only that this is not one of
    // them.
    EXPECT_NE(result.exit_code, 1) << "start-up went on past the log set-up";
}

// After the records start-up has always written, what support asks first; and a run that was
// killed is named by the next one.
TEST_F(InstalledCopy, StartRecordsSayWhatSupportAsksFirst) {
    write_file(_base / "config.json", R"({"require_admin": false})");
    // The text says that a run was going on, but no process holds the lock, so the start is
    // allowed and merely warns about the earlier run.
    write_file(_base / GAME_FOLDER_LOCK_NAME, "running 0badc0de\n");  // a run that was killed
    run_to_window();
    const auto messages = log_messages(log_path());
    // The gate's record is the anchor, so records added before it do not disturb this test.
    const auto gate =
        std::find(messages.begin(), messages.end(), "INFO Admin check disabled in config");
    ASSERT_NE(gate, messages.end());
    // The gate and the ten records after it make 11; with fewer, gate + 11 would lie past the end
    // of the vector.
    ASSERT_GE(messages.end() - gate, 11);
    // ElementsAre fixes both number and order: exactly these ten records, with the warning about
    // the previous run last.
    EXPECT_THAT(
        std::vector<std::string>(gate + 1, gate + 11),
        ::testing::ElementsAre(
            std::string("INFO Installer version: ") + VIRETH_INSTALLER_VERSION,
            StartsWith("INFO Run id: "), StartsWith("INFO Operating system: Linux "),
            StartsWith("INFO UTC offset: "), StartsWith("INFO Free space in the game folder: "),
            StartsWith("INFO Certificate authorities: "),
            StartsWith("INFO Client archive: https://"), StartsWith("INFO VC++ archive: https://"),
            StartsWith("INFO DirectX archive: https://"),
            "WARNING The previous run ended without closing"));
}

// A second copy in a game folder where an installer already works touches nothing: neither
// the first one's download and staging folder nor the log's record of what the first one does
// beyond its own refusal.
TEST_F(InstalledCopy, SecondCopyInTheSameFolderIsRefusedAndTouchesNothing) {
    write_file(_base / "config.json", R"({"require_admin": false})");
    // The archive and staging folder bear the names of the installer's own, so a cleanup by the
    // refused copy would remove them and the last two checks would notice.
    write_file(_base / "virethclient.zip", "the first installer's download");
    write_file(_base / "virethclient.staging" / "incoming" / "client" / "main.exe", "MZ");
    // The test process plays the first installer: it holds the lock until `first` goes out of
    // scope at the end of the test.
    const GameFolderLock first(std::filesystem::canonical(_base.path()));
    // If the lock were not really held here, the second copy would start normally and the test
    // would prove nothing.
    ASSERT_FALSE(first.held_elsewhere());

    test_support::run_window_until_logged(_base / "vireth-installer", log_path(),
                                          ALREADY_RUNNING_MESSAGE);

    const auto messages = log_messages(log_path());
    EXPECT_THAT(messages, Contains("WARNING " + std::string(ALREADY_RUNNING_MESSAGE) + ": " +
                                   std::filesystem::canonical(_base.path()).string()));
    // The refusal has to come before the window is made and without the cleanup that belongs to
    // closing one.
    EXPECT_THAT(messages, Not(Contains(HasSubstr("Creating main window"))));
    EXPECT_THAT(messages, Not(Contains(HasSubstr("cleanup"))));
    EXPECT_EQ(read_file(_base / "virethclient.zip"), "the first installer's download");
    EXPECT_EQ(read_file(_base / "virethclient.staging" / "incoming" / "client" / "main.exe"), "MZ");
}

// A lock planted as a second name of a file elsewhere: the installer does not run without its
// lock, says why, and the file elsewhere keeps its bytes.
TEST_F(InstalledCopy, ALockThatIsNotItsOwnIsARefusalToRun) {
    TempDir elsewhere;
    write_file(_base / "config.json", R"({"require_admin": false})");
    write_file(elsewhere / "notes.txt", "a file outside the game folder");
    std::error_code link_error;
    // Both names now lead to the same bytes, so anything written through the lock's name would
    // change notes.txt. The overload with an error code returns the failure, which lets the test
    // be skipped where links cannot be made.
    std::filesystem::create_hard_link(elsewhere / "notes.txt", _base / GAME_FOLDER_LOCK_NAME,
                                      link_error);
    if (link_error) {
        GTEST_SKIP() << "this system makes no hard links: " << link_error.message();
    }

    test_support::run_window_until_logged(_base / "vireth-installer", log_path(),
                                          "Not running in ");

    EXPECT_EQ(read_file(elsewhere / "notes.txt"), "a file outside the game folder");
    const auto messages = log_messages(log_path());
    EXPECT_THAT(messages, Contains(AllOf(StartsWith("ERROR Not running in "),
                                         HasSubstr("is a file with other names (hard links)"))));
    EXPECT_THAT(messages, Not(Contains(HasSubstr("Creating main window"))));
}

// Without a display the toolkit would abort the process when the application object is made;
// start-up finds out first and ends in the missing-component branch.
struct NoDisplayCase {
    // Becomes part of the test's name, so it may hold only letters and digits.
    const char* name;
    std::vector<std::string> environment;
    // The reason expected between the brackets of the console message, word for word.
    std::string problem;

    // GoogleTest prints parameters with this; without it the output would describe a case by its
    // raw contents.
    friend std::ostream& operator<<(std::ostream& stream, const NoDisplayCase& c) {
        return stream << c.name;
    }
};

// Takes over the copied program and its folder from InstalledCopy and adds only the parameter.
class NoDisplay : public InstalledCopy, public ::testing::WithParamInterface<NoDisplayCase> {};

TEST_P(NoDisplay, EndsWithAnImportErrorThatSaysWhatToDo) {
    // No config.json is written, so the default applies and administrator rights are required.
    // That makes the last check meaningful: the gate is on, yet the missing display is reported
    // first.
    const auto result = run(GetParam().environment);
    EXPECT_EQ(result.exit_code, 1);
    const std::string program = std::filesystem::canonical(_base / "vireth-installer").string();
    // The entire output is compared, so an extra warning fails the test as well. The program's
    // path is quoted in the suggested command, which keeps it usable when the folder name has
    // spaces.
    EXPECT_EQ(result.output, "Missing required module: a display to show the window on (" +
                                 GetParam().problem +
                                 ")\n\nStart the installer from a desktop session, or under a "
                                 "virtual display: xvfb-run -a \"" +
                                 program + "\"\n");
    const auto messages = log_messages(log_path());
    EXPECT_THAT(messages, Contains("ERROR Import error"));
    EXPECT_THAT(messages, Not(Contains(HasSubstr("administrator privileges"))))
        << "found before the administrator gate, which would make the application object";
}

// One case names no display at all, the other names one where no server is expected to listen;
// each has its own wording.
INSTANTIATE_TEST_SUITE_P(
    Displays, NoDisplay,
    ::testing::Values(NoDisplayCase{"NoneNamed", {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
                      NoDisplayCase{
                          "XServerNotThere",
                          {"DISPLAY=:4711"},
                          "the X server at DISPLAY=:4711 is not running or refused the connection "
                          "(is this user allowed to use it? XAUTHORITY, xhost)"}),
    [](const auto& test) { return std::string(test.param.name); });

// Under Wine the user is the administrator of a prefix of their own: the gate lets them through
// without a dialog. The CTest entry "as an ordinary user" runs this again as `nobody` when the
// tests run as root.
TEST_F(InstalledCopy, AUserWithAPrefixOfTheirOwnMeetsNoAdministratorDialog) {
    TempDir wine_home;
    // Without a config.json the default requires an administrator, so the gate really has to
    // decide about this prefix.
    const std::filesystem::path prefix = wine_home / "prefix";
    test_support::write_file_prefix(prefix, "win64");
    // No wine on the PATH: the check must not run Wine on a prefix made of plain files.
    std::filesystem::create_directories(wine_home / "bin");
    test_support::run_window_until_displayed(
        _base / "vireth-installer", log_path(), 20,
        {"WINEPREFIX=" + prefix.string(), "PATH=" + (wine_home / "bin").string()});
    const auto messages = log_messages(log_path());
    EXPECT_THAT(messages, Contains("INFO Require admin: True"));
    // The rule that lets the user through depends on who runs the test: root passes by its user
    // id, before ownership matters, and anybody else by owning the prefix.
    EXPECT_THAT(messages,
                Contains(::geteuid() == 0
                             ? std::string("INFO Administrator rule: the effective user is root")
                             : "INFO Administrator rule: this user owns the Wine prefix " +
                                   prefix.string() +
                                   " and can write its folder, system folder and registry files"));
    EXPECT_THAT(messages, Contains("INFO Running with administrator privileges"));
    // Reaching the event loop shows that no dialog held up the start.
    EXPECT_THAT(messages, Contains(HasSubstr("entering event loop")));
}

}  // namespace
}  // namespace vireth
