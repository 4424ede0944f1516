// The runtime installers' batch files under Windows' own cmd, and the game launch of a real
// Windows program (natively: both inside the Wine prefix of the test fixture).

#include "engine/runtime/installer_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/logger.h"
#include "engine/runtime/cleanup.h"
#include "engine/runtime/installer_record.h"
#include "engine/runtime/running_installers.h"
#include "support/earlier_installer.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "support/wine_prefix.h"

#ifndef _WIN32
#include <unistd.h>

#include "platform/posix_process.h"
#endif

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::wait_for_file;
using test_support::write_file;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;

// The path comes from a build macro and may be empty or name a file that was not built;
// GameLaunch's SetUp checks both and skips its tests then.
const fs::path DEMO_GAME = VIRETH_DEMO_GAME;

// Echo is turned off first, since several tests compare the captured output as a whole and cmd
// would otherwise mix its command lines into it. Callers separate the lines of a body with \r\n
// themselves; the last line end is added here. Many callers pass a folder that does not exist yet
// and rely on write_file to create it.
void write_batch(const fs::path& path, const std::string& body) {
    write_file(path, "@echo off\r\n" + body + "\r\n");
}

// A folder as the Windows program sees it: natively the prefix maps the root to Z:.
std::string windows_form(const fs::path& path) {
#ifdef _WIN32
    return path.string();
#else
    // For example, /tmp/t1/Vireth Game becomes Z:\tmp\t1\Vireth Game. The path has to be absolute,
    // or the drive letter would stand before a relative name.
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
#endif
}

// The log has a folder of its own, so nothing that a test runs, searches or cleans up in _base
// meets the log file. TearDown runs before the members are destroyed, so logging has stopped by
// the time the two folders go.
class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override { setup_logging(_logs.path()); }
    void TearDown() override { stop_logging(); }

    // The log without the header that setup_logging writes.
    std::vector<std::string> logged() const {
        auto messages = test_support::log_messages(_logs / LOG_FILE_NAME);
        // Relies on setup_logging having written exactly five messages. If its header grows or
        // shrinks, this number has to follow, or the exact log comparisons in these tests shift
        // with it.
        return {messages.begin() + 5, messages.end()};
    }
    static std::string text(const fs::path& path) { return path.string(); }

    TempDir _base;
    TempDir _logs;
};

// ---------------------------------------------------------------------------------------------
// run_batch_installer

struct ExitCase {
    int exit_code;
    // What follows the working directory; {path} stands for the batch path. The batch file
    // writes one line to standard output and one to standard error before it ends.
    std::vector<std::string> completion_lines;

    // GoogleTest prints a parameter through this operator when a test fails; without it the report
    // would show the bytes of the struct.
    friend std::ostream& operator<<(std::ostream& stream, const ExitCase& c) {
        return stream << "exit code " << c.exit_code;
    }
};

class BatchExitCode : public RunnerTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(BatchExitCode, IsReturnedWithTheOutputAndLogged) {
    const ExitCase& c = GetParam();
    const fs::path batch = _base / "vcredist" / "install_vcredist.bat";
    // "echo." writes an empty line, and >&2 sends the last line to standard error. No blank stands
    // before >&2, because echo would write it as part of the line and the exact comparison of the
    // output would fail.
    write_batch(batch,
                "echo Installing the runtime\r\necho.\r\necho Error 0x80070666>&2\r\nexit /b " +
                    std::to_string(c.exit_code));

    const RunnerResult result = run_batch_installer(batch);

    // Both streams arrive in one string, in the order written and with the empty line kept. The
    // text member stays empty even for codes 3 and 255: a batch file that ran and failed is told
    // by its code alone. The log, in contrast, has no Output line for the empty line.
    EXPECT_EQ(result, (RunnerResult{c.exit_code == 0, c.exit_code, "",
                                    "Installing the runtime\r\n\r\nError 0x80070666\r\n"}));
    std::vector<std::string> expected = {"INFO Running installer: " + text(batch),
                                         "INFO Working directory: " + text(batch.parent_path())};
    for (std::string line : c.completion_lines) {
        // The 6 is the length of "{path}", and one occurrence per line is replaced. The loop takes
        // each line by value, so the shared parameter keeps its placeholder.
        if (const auto at = line.find("{path}"); at != std::string::npos) {
            line.replace(at, 6, text(batch));
        }
        expected.push_back(line);
    }
    EXPECT_THAT(logged(), ElementsAreArray(expected));
}

// The exit code decides the level of the output lines too: DEBUG after 0, ERROR after anything
// else tried here. 255 would turn into -1 if the code were narrowed to a signed byte, so it shows
// that the code comes through whole.
INSTANTIATE_TEST_SUITE_P(
    Codes, BatchExitCode,
    ::testing::Values(
        ExitCase{0,
                 {"INFO Installation complete: {path} (exit code: 0)",
                  "DEBUG Output: Installing the runtime", "DEBUG Output: Error 0x80070666"}},
        ExitCase{3,
                 {"ERROR Installation failed: {path} (exit code: 3)",
                  "ERROR Output: Installing the runtime", "ERROR Output: Error 0x80070666"}},
        ExitCase{255,
                 {"ERROR Installation failed: {path} (exit code: 255)",
                  "ERROR Output: Installing the runtime", "ERROR Output: Error 0x80070666"}}),
    [](const auto& test) { return "Exit" + std::to_string(test.param.exit_code); });

TEST_F(RunnerTest, MissingBatchFileIsMinusOneAndNothingRuns) {
    const fs::path batch = _base / "vcredist" / "install_vcredist.bat";
    const std::string message = "Batch file not found: " + text(batch);
    // The same message is returned and logged. The log check below wants it as the sole line, so
    // the look for the file has to come before "Running installer" is logged.
    EXPECT_EQ(run_batch_installer(batch),
              (RunnerResult{false, RUNNER_BATCH_NOT_FOUND, message, ""}));
    EXPECT_THAT(logged(), ElementsAre("ERROR " + message));
}

TEST_F(RunnerTest, TimeOutIsMinusTwoAndEndsTheBatchFilesChild) {
    // The time-out leaves the interpreter ample time to start the inner cmd, which would
    // outlive it.
    const fs::path batch = _base / "vcredist" / "install_vcredist.bat";
    // The quotation marks keep the & signs for the inner cmd, which so becomes a child that the
    // outer one waits for. ping serves as a delay: six requests a second apart take about five
    // seconds, longer than the time-out of three. The child's output goes to files or nul, which
    // is why the result's output is empty.
    write_batch(batch,
                "cmd /d /c \"echo started> child_started.txt & ping -n 6 127.0.0.1 >nul & echo "
                "done> child_finished.txt\"");

    const RunnerResult result = run_batch_installer(batch, std::nullopt, 3);

    EXPECT_EQ(result, (RunnerResult{false, RUNNER_TIMEOUT, "Timeout after 3s", ""}));
    EXPECT_THAT(logged(),
                ElementsAre(StartsWith("INFO Running installer: "),
                            StartsWith("INFO Working directory: "), "ERROR Timeout after 3s"));
    // Without this proof that the child ran, the absence of child_finished.txt would prove
    // nothing. At the time-out the child has about two of its five seconds left, so a wait of
    // eight is long enough to catch a survivor.
    ASSERT_TRUE(fs::exists(batch.parent_path() / "child_started.txt"));
    // The child would finish five seconds after its start.
    EXPECT_FALSE(test_support::wait_until(
        [&] { return fs::exists(batch.parent_path() / "child_finished.txt"); },
        std::chrono::seconds(8)));
}

TEST_F(RunnerTest, StopEndsTheWaitAndTheBatchFileRunsToItsEnd) {
    const fs::path batch = _base / "vcredist" / "install_vcredist.bat";
    write_batch(batch, "ping -n 3 127.0.0.1 >nul\r\necho done> finished.txt");
    StopSource stop;
    // The stop is requested before the call, so the wait ends as soon as it begins. The batch file
    // is started all the same, as the log lines and finished.txt show.
    stop.request_stop();

    const RunnerResult result = run_batch_installer(batch, std::nullopt, 600, stop.get_token());

    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.code, RUNNER_STOPPED);
    // The wording is left open here, but the log line below has to repeat it, followed by the path
    // of the batch file that keeps running.
    EXPECT_FALSE(result.text.empty());
    EXPECT_THAT(
        logged(),
        ElementsAre(StartsWith("INFO Running installer: "), StartsWith("INFO Working directory: "),
                    "INFO " + result.text + " (" + text(batch) + " keeps running)"));
    // This has to be checked straight after the return, while the batch file is still in its delay
    // of about two seconds. The wait after it proves that the stop did not end the batch file, and
    // also keeps the temporary folder in place until it is done.
    EXPECT_FALSE(fs::exists(batch.parent_path() / "finished.txt"));
    EXPECT_TRUE(wait_for_file(batch.parent_path() / "finished.txt"));
}

// What a stop left running stays among the running installers until it has ended, so that
// nothing removes its folder from under it.
TEST_F(RunnerTest, ABatchFileAStopLeftRunningIsRunningUntilItsEnd) {
    const fs::path folder = _base / "vcredist";
    write_batch(folder / "install_vcredist.bat",
                "ping -n 3 127.0.0.1 >nul\r\necho done> finished.txt");
    StopSource stop;
    stop.request_stop();

    EXPECT_EQ(
        run_batch_installer(folder / "install_vcredist.bat", std::nullopt, 600, stop.get_token())
            .code,
        RUNNER_STOPPED);

    // The running installer is listed under its absolute path, so the expectation goes through
    // fs::absolute as well.
    EXPECT_THAT(running_installers::running_below(folder),
                ElementsAre(fs::absolute(folder / "install_vcredist.bat")));
    // The 60 seconds are an upper limit; the batch file needs about two. If the wait returned true
    // too early, finished.txt would not be there yet and the next check would fail.
    EXPECT_TRUE(running_installers::wait_until_none_below(folder, std::chrono::seconds(60)));
    EXPECT_TRUE(fs::exists(folder / "finished.txt"));
}

TEST_F(RunnerTest, MissingWorkingDirectoryIsMinusFourWithTheSystemsDescription) {
    const fs::path batch = _base / "install_vcredist.bat";
    write_batch(batch, "exit /b 0");

    // The batch file exists and only the working directory is missing, so the failure comes from
    // the start and not from the look for the file. The system's wording differs with system and
    // language, so the test asks only that it is not empty and is logged.
    const RunnerResult result = run_batch_installer(batch, _base / "absent");

    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.code, RUNNER_OTHER_FAILURE);
    EXPECT_FALSE(result.text.empty());
    EXPECT_THAT(logged(), ::testing::Contains("ERROR Batch execution error: " + result.text));
}

// Folder names that cmd would split, expand or interpret if the path reached it unprotected.
struct FolderNameCase {
    const char* label;
    const char* folder;
    bool full_path_runs;  // cmd expands %NAME% of a defined variable even inside quotation marks

    friend std::ostream& operator<<(std::ostream& stream, const FolderNameCase& c) {
        return stream << c.folder;
    }
};

// Windows defines OS, so cmd would turn a full path through %OS% into one through its value, a
// folder that does not exist; hence false. The single % in "50%" has no partner to form a
// variable's name and stays as it is.
const FolderNameCase FOLDER_NAMES[] = {
    {"Space", "Vireth Game", true},  {"Ampersand", "Games & Tools", true},
    {"Caret", "a^b", true},          {"Parentheses", "Program Files (x86)", true},
    {"Percent", "50%", true},        {"DefinedVariable", "%OS%", false},
    {"Exclamation", "Hello!", true}, {"Everything", "x & (y) ^z 50% !", true},
};

class FolderName : public RunnerTest, public ::testing::WithParamInterface<FolderNameCase> {
protected:
    fs::path folder() const { return _base / GetParam().folder; }
};

// The working directory is the batch file's folder, so cmd is given ".\NAME.bat".
TEST_P(FolderName, RelativeFormRunsTheBatchFile) {
    const fs::path batch = folder() / "install_vcredist.bat";
    // Exit code 5 can be told from cmd's own failures, which commonly give 1, so it shows that
    // this batch file ran. ran.txt is a relative name and lands in the working directory, which
    // here has to be the batch file's folder.
    write_batch(batch, "echo ran> ran.txt\r\nexit /b 5");
    EXPECT_EQ(run_batch_installer(batch), (RunnerResult{false, 5, "", ""}));
    EXPECT_TRUE(fs::exists(folder() / "ran.txt"));
}

// Another working directory: cmd is given the full path.
TEST_P(FolderName, FullPathFormRunsTheBatchFileInTheGivenDirectory) {
    if (!GetParam().full_path_runs) {
        GTEST_SKIP() << "cmd expands a defined variable's name inside a quoted full path";
    }
    const fs::path batch = folder() / "install_vcredist.bat";
    write_batch(batch, "echo ran> ran.txt\r\nexit /b 6");
    // The directory has to be created first, since a missing one gives RUNNER_OTHER_FAILURE. With
    // batch file and working directory apart, ran.txt in "elsewhere" shows that the given
    // directory was used and not the batch file's folder.
    const fs::path elsewhere = _base / "elsewhere";
    fs::create_directories(elsewhere);
    EXPECT_EQ(run_batch_installer(batch, elsewhere), (RunnerResult{false, 6, "", ""}));
    EXPECT_TRUE(fs::exists(elsewhere / "ran.txt"));
    EXPECT_THAT(logged(), ::testing::Contains("INFO Working directory: " + text(elsewhere)));
}

// GoogleTest allows only letters, digits and underscores in test names, so the label is used; the
// folder names themselves would be refused.
INSTANTIATE_TEST_SUITE_P(Names, FolderName, ::testing::ValuesIn(FOLDER_NAMES),
                         [](const auto& test) { return std::string(test.param.label); });

TEST_F(RunnerTest, AFileNameWithOperatorsStaysOneName) {
    // In the FolderName tests the relative form holds just a plain file name. Here the operators
    // are in the file name itself, so ".\NAME.bat" needs its quotation marks too.
    const fs::path batch = _base / "runtime" / "run me & go (now).bat";
    write_batch(batch, "exit /b 4");
    EXPECT_EQ(run_batch_installer(batch), (RunnerResult{false, 4, "", ""}));
}

// ---------------------------------------------------------------------------------------------
// Each runtime's installer as the install sequence runs it

struct ComponentCase {
    const char* label;
    const RuntimeComponent* component;
    const char* folder_key;
    const char* default_folder;
    const char* batch_name;
    const char* start_line;
    const char* success_line;
    // The prefixes and stopped_line carry no level, because the same text is compared with the
    // Outcome and, with "ERROR " or "INFO " put before it, with the log. start_line and
    // success_line are looked for only in the log and so include their level.
    const char* failure_prefix;
    const char* stopped_line;
    const char* missing_prefix;

    friend std::ostream& operator<<(std::ostream& stream, const ComponentCase& c) {
        return stream << c.label;
    }
};

// Each row goes through every ComponentInstall test, so a further runtime is covered by adding its
// row.
const ComponentCase COMPONENTS[] = {
    {"VcRedist", &VCREDIST_RUNTIME, "vcredist_folder_name", "vcredist", "install_vcredist.bat",
     "INFO Installing VC++ Redistributable...", "INFO VC++ installation completed successfully",
     "VC++ installation failed", "VC++ installation stopped", "VC++ installer batch not found: "},
    {"DirectX", &DIRECTX_RUNTIME, "directx_folder_name", "directx", "install_directx.bat",
     "INFO Installing DirectX Runtime...", "INFO DirectX installation completed successfully",
     "DirectX installation failed", "DirectX installation stopped",
     "DirectX installer batch not found: "},
};

class ComponentInstall : public RunnerTest, public ::testing::WithParamInterface<ComponentCase> {
protected:
    void SetUp() override {
        RunnerTest::SetUp();
        // A base directory named the way users name folders, with a blank and an ampersand.
        _base_dir = _base / "Vireth & Friends Game";
        fs::create_directories(_base_dir);
    }
    fs::path batch_in(const std::string& folder) const {
        return _base_dir / folder / GetParam().batch_name;
    }
    Outcome install(StopToken stop = {}) const {
        return run_runtime_installer(*GetParam().component, _base_dir,
                                     source_of(read_settings(_config), *GetParam().component),
                                     std::move(stop));
    }
    std::string failure(int code) const {
        return std::string(GetParam().failure_prefix) + " (exit code: " + std::to_string(code) +
               ")";
    }

    fs::path _base_dir;
    // A copy for each test, so that a changed folder name does not reach the other tests.
    ConfigMap _config = DEFAULT_CONFIG;
};

TEST_P(ComponentInstall, SuccessLogsTheRunnersLinesBetweenStartAndSuccess) {
    const fs::path batch = batch_in(GetParam().default_folder);
    write_batch(batch, "echo ran> ran.txt\r\nexit /b 0");
    // Neither cmd.exe here is a program; were either of them run, the install would fail.
    write_file(_base_dir / "cmd.exe", "not a program");
    write_file(batch.parent_path() / "cmd.exe", "not a program");

    EXPECT_EQ(install(), Outcome::ok());
    EXPECT_THAT(logged(),
                ElementsAre(GetParam().start_line, "INFO Running installer: " + text(batch),
                            "INFO Working directory: " + text(batch.parent_path()),
                            "INFO Installation complete: " + text(batch) + " (exit code: 0)",
                            GetParam().success_line));
    EXPECT_TRUE(fs::exists(batch.parent_path() / "ran.txt"));
}

// The folder goes as soon as its batch file has ended, although Windows may for a moment still
// count it as the working directory of the cmd that has just ended, and refuse to remove it.
TEST_P(ComponentInstall, ItsFolderIsRemovedRightAfterTheBatchFileEnds) {
    const fs::path batch = batch_in(GetParam().default_folder);
    write_file(batch.parent_path() / "runtime.dll", "MZ");
    write_batch(batch, "copy /y runtime.dll copied.dll >NUL\r\nexit /b 0");
    ASSERT_EQ(install(), Outcome::ok());
    cleanup::cleanup_runtime(_base_dir, source_of(read_settings(_config), *GetParam().component),
                             *GetParam().component);
    EXPECT_FALSE(fs::exists(batch.parent_path()));
    EXPECT_THAT(logged(), ::testing::Contains("INFO Removed: " + text(batch.parent_path())));
}

TEST_P(ComponentInstall, NonZeroExitCodeFailsAfterTheBatchFilesOutput) {
    const fs::path batch = batch_in(GetParam().default_folder);
    write_batch(batch, "echo Setup failed: a newer version is installed\r\nexit /b 3");

    // The Outcome carries just the summary with the exit code. What the batch file wrote goes to
    // the log, before the summary, so that the reason can be read first.
    EXPECT_EQ(install(), Outcome::failed(failure(3)));
    EXPECT_THAT(logged(),
                ElementsAre(GetParam().start_line, StartsWith("INFO Running installer: "),
                            StartsWith("INFO Working directory: "),
                            "ERROR Installation failed: " + text(batch) + " (exit code: 3)",
                            "ERROR Output: Setup failed: a newer version is installed",
                            "ERROR " + failure(3)));
}

TEST_P(ComponentInstall, MissingBatchFileLogsOnlyItsLineAndRunsNothing) {
    const std::string message =
        GetParam().missing_prefix + text(batch_in(GetParam().default_folder));
    // The text begins with the runtime's own prefix and not with the runner's "Batch file not
    // found", and no line of the runner is logged: the file is looked for before the runner is
    // called.
    EXPECT_EQ(install(), Outcome::failed(message));
    EXPECT_THAT(logged(), ElementsAre(GetParam().start_line, "ERROR " + message));
}

TEST_P(ComponentInstall, FolderNamedLikeTheBatchFileIsNoBatchFile) {
    // A check for mere existence would accept this directory. It has to be treated like a missing
    // file, with the same message.
    fs::create_directories(batch_in(GetParam().default_folder));
    const std::string message =
        GetParam().missing_prefix + text(batch_in(GetParam().default_folder));
    EXPECT_EQ(install(), Outcome::failed(message));
    EXPECT_THAT(logged(), ElementsAre(GetParam().start_line, "ERROR " + message));
}

// A folder name that is no plain name would run a batch file outside the base directory.
TEST_P(ComponentInstall, FolderNameThatIsNotPlainRunsNothing) {
    const fs::path outside = _base / "elsewhere";
    write_batch(outside / GetParam().batch_name, "echo ran> ran.txt\r\nexit /b 0");
    // "../elsewhere" and the absolute path both lead to the batch file written above, since
    // joining an absolute path replaces the base directory. Were either accepted, ran.txt would
    // appear. The other three reach no batch file, so for them the message alone tells that the
    // name was refused: ".." is the parent, "a/b" is two levels, and an empty name is the base
    // directory itself.
    for (const std::string& name : {std::string("../elsewhere"), outside.string(),
                                    std::string(".."), std::string("a/b"), std::string("")}) {
        _config[GetParam().folder_key] = name;
        const std::string message = std::string("Invalid ") + GetParam().folder_key + " '" + name +
                                    "': not a plain folder name in the base directory";
        EXPECT_EQ(install(), Outcome::failed(message)) << name;
    }
    EXPECT_FALSE(fs::exists(outside / "ran.txt"));
}

TEST_P(ComponentInstall, ConfiguredFolderNameGivesBatchPathAndWorkingDirectory) {
    // Blanks, parentheses and a percent sign do not keep a name from being plain, as it still
    // names one folder directly in the base directory. If the default folder were used instead,
    // its exit code 9 would fail the install.
    _config[GetParam().folder_key] = "runtime (x64) 50%";
    write_batch(batch_in(GetParam().default_folder), "exit /b 9");  // must not be the one run
    const fs::path batch = batch_in("runtime (x64) 50%");
    write_batch(batch, "echo ran> ran.txt\r\nexit /b 0");

    EXPECT_EQ(install(), Outcome::ok());
    EXPECT_THAT(logged(),
                ::testing::Contains("INFO Working directory: " + text(batch.parent_path())));
    EXPECT_TRUE(fs::exists(batch.parent_path() / "ran.txt"));
}

// A time-out is told as such, after what the batch file wrote; never as an exit code.
TEST_P(ComponentInstall, TimeOutFailsAsATimeOutAfterTheBatchFilesOutput) {
    const fs::path batch = batch_in(GetParam().default_folder);
    write_batch(batch, "echo Waiting for the runtime's setup\r\nping -n 4 127.0.0.1 >nul");

    const std::string message =
        std::string(GetParam().failure_prefix) + ": the installer did not finish within 1 s";
    EXPECT_EQ(run_runtime_installer(*GetParam().component, _base_dir,
                                    source_of(read_settings(_config), *GetParam().component), {},
                                    {1, {}}),
              Outcome::failed(message));
    EXPECT_THAT(logged(),
                ElementsAre(GetParam().start_line, StartsWith("INFO Running installer: "),
                            StartsWith("INFO Working directory: "), "ERROR Timeout after 1s",
                            "ERROR Output: Waiting for the runtime's setup", "ERROR " + message));
}

// Closing the window is the player's choice: told at INFO, and the batch file runs on.
TEST_P(ComponentInstall, StopIsToldAsAStopAtInfo) {
    const fs::path batch = batch_in(GetParam().default_folder);
    write_batch(batch, "ping -n 2 127.0.0.1 >nul\r\necho done> finished.txt");
    StopSource stop;
    stop.request_stop();

    EXPECT_EQ(install(stop.get_token()), Outcome::failed(GetParam().stopped_line));
    const auto lines = logged();
    // The size is unsigned, so with fewer than two lines the index size() - 2 would wrap round to
    // a huge number. ASSERT ends the test before that.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_THAT(lines[lines.size() - 2], StartsWith("INFO Stopped waiting for the installer: "));
    EXPECT_EQ(lines.back(), std::string("INFO ") + GetParam().stopped_line);
    EXPECT_THAT(lines, ::testing::Each(::testing::Not(StartsWith("ERROR"))));
    // Besides showing that the batch file ran on, this wait lets it end before the temporary
    // folder is removed.
    EXPECT_TRUE(wait_for_file(batch.parent_path() / "finished.txt"));
}

INSTANTIATE_TEST_SUITE_P(Components, ComponentInstall, ::testing::ValuesIn(COMPONENTS),
                         [](const auto& test) { return std::string(test.param.label); });

// ---------------------------------------------------------------------------------------------
// Installers of an earlier run, known by the record in their folder

class EarlierRunTest : public RunnerTest {
protected:
    // The earlier run's batch file waits a moment, then says it has finished, outside its
    // folder, which the cleanup may remove.
    static constexpr const char* EARLIER_BODY =
        "ping -n 4 127.0.0.1 >nul\r\necho done> ..\\earlier_finished.txt";

    fs::path folder() const { return _base / "vcredist"; }
    fs::path batch() const { return folder() / "install_vcredist.bat"; }
    // The batch file writes to "..\" from its working directory, the vcredist folder, so the file
    // appears in _base and outlasts a removal of that folder.
    bool earlier_finished() const { return fs::exists(_base / "earlier_finished.txt"); }
};

TEST_F(EarlierRunTest, TheFolderHoldsARecordWhileTheBatchFileRuns) {
    // The batch file looks for the record itself, from inside its folder, so the record has to be
    // in place before this line runs. The literal name has to match RECORD_FILE_NAME. Once the run
    // has ended, the record has to be gone again.
    write_batch(batch(), "if exist .vireth-running echo recorded> seen.txt");
    EXPECT_EQ(run_batch_installer(batch()).code, 0);
    EXPECT_EQ(test_support::read_file(folder() / "seen.txt"), "recorded\r\n");
    EXPECT_FALSE(fs::exists(folder() / installer_record::RECORD_FILE_NAME));
}

TEST_F(EarlierRunTest, NoSecondInstallerStartsBesideIt) {
    test_support::EarlierInstaller earlier(batch(), EARLIER_BODY);

    const RunnerResult result = run_batch_installer(batch());

    const std::string message = "Still running from an earlier run: " + text(batch());
    EXPECT_EQ(result, (RunnerResult{false, RUNNER_OTHER_FAILURE, message, ""}));
    EXPECT_THAT(logged(), ElementsAre("ERROR Cannot run " + text(batch()) + ": " + message));
    // The earlier batch file takes about three seconds, so its missing file shows that the refusal
    // came at once. After the wait the same batch file runs with code 0: the refusal lasts only as
    // long as the earlier process.
    EXPECT_FALSE(earlier_finished()) << "the earlier one was not waited for";
    earlier.wait();
    EXPECT_EQ(run_batch_installer(batch()).code, 0) << "the next run, once it has ended";
}

TEST_F(EarlierRunTest, IsWaitedForUntilItEnds) {
    test_support::EarlierInstaller earlier(batch(), EARLIER_BODY);

    EXPECT_THAT(running_installers::running_below(folder()), ElementsAre(batch()));
    // 200 milliseconds are far less than the three seconds the batch file takes, so false means
    // here that the time ran out with the installer still running.
    EXPECT_FALSE(
        running_installers::wait_until_none_below(folder(), std::chrono::milliseconds(200)));
    EXPECT_TRUE(running_installers::wait_until_none_below(folder(), std::chrono::seconds(60)));
    EXPECT_TRUE(earlier_finished());
}

TEST_F(EarlierRunTest, TheCleanupLeavesItsFolderAndArchiveWhileItRuns) {
    test_support::EarlierInstaller earlier(batch(), EARLIER_BODY);
    write_file(_base / "vcredist.zip", "archive");

    cleanup::cleanup_runtime(
        _base.path(), source_of(read_settings(DEFAULT_CONFIG), VCREDIST_RUNTIME), VCREDIST_RUNTIME);

    EXPECT_TRUE(fs::exists(batch()));
    EXPECT_TRUE(fs::exists(_base / "vcredist.zip"));
    EXPECT_THAT(logged(), ElementsAre("WARNING Leaving " + text(folder()) + " and " +
                                      text(_base / "vcredist.zip") + ": its installer " +
                                      text(batch()) + " is still running"));
    earlier.wait();
    cleanup::cleanup_runtime(
        _base.path(), source_of(read_settings(DEFAULT_CONFIG), VCREDIST_RUNTIME), VCREDIST_RUNTIME);
    EXPECT_FALSE(fs::exists(folder()));
    EXPECT_FALSE(fs::exists(_base / "vcredist.zip"));
}

// A record is only as good as its process: one that has ended, or another process given the
// same id since, runs nothing of ours.
TEST_F(EarlierRunTest, ARecordOfAnEndedProcessIsNoRunningInstaller) {
    std::optional<platform::ProcessIdentity> ended;
    {
        test_support::EarlierInstaller earlier(batch(), "exit /b 0");
        earlier.wait();
        ended = earlier.identity();
    }
    ASSERT_TRUE(ended);
    installer_record::write(batch(), *ended);
    EXPECT_THAT(running_installers::running_below(folder()), ::testing::IsEmpty());
    write_file(folder() / installer_record::RECORD_FILE_NAME, "process 1\nstarted x\nbatch y\n");
    EXPECT_THAT(running_installers::running_below(folder()), ::testing::IsEmpty());
    EXPECT_EQ(run_batch_installer(batch()).code, 0);
}

#ifndef _WIN32
// Anyone who can write the folder can write a record, and the id and start time of any of their
// long-lived processes are public: a record is believed only for a command interpreter.
TEST_F(EarlierRunTest, ARecordNamingAProcessThatIsNoInterpreterIsNoRunningInstaller) {
    const auto self = platform::posix::process_state(::getpid());
    ASSERT_TRUE(self);
    const platform::ProcessIdentity alive{::getpid(), self->start_time};
    ASSERT_TRUE(platform::process_is_running(alive));
    write_batch(batch(), "exit /b 0");
    installer_record::write(batch(), alive);

    EXPECT_THAT(running_installers::running_below(folder()), ::testing::IsEmpty());
    EXPECT_EQ(run_batch_installer(batch()).code, 0) << "not refused as still running";
}
#endif

// ---------------------------------------------------------------------------------------------
// launch_game

struct LaunchCase {
    const char* label;
    // These paths and the decoys are relative to _base_dir. The games are real programs that leave
    // a marker when started; a decoy only has some text in it, so choosing one with a candidate's
    // name would make the launch fail.
    std::vector<const char*> games;   // where copies of the stand-in game are put
    std::vector<const char*> decoys;  // files of a candidate's name that are no program
    const char* started;              // the one expected to start, or nullptr
    const char* found_line;           // for a find below the base directory, else nullptr

    friend std::ostream& operator<<(std::ostream& stream, const LaunchCase& c) {
        return stream << c.label;
    }
};

class GameLaunch : public RunnerTest, public ::testing::WithParamInterface<LaunchCase> {
protected:
    void SetUp() override {
        // A skip in SetUp leaves out the test body, but GoogleTest still calls TearDown, so
        // stop_logging runs without setup_logging having been called.
        if (DEMO_GAME.empty() || !fs::exists(DEMO_GAME)) {
            GTEST_SKIP() << "the stand-in game needs the mingw-w64 cross compiler";
        }
#ifndef _WIN32
        // Without a display the stand-in game ends by itself a few seconds after its start.
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
#endif
        RunnerTest::SetUp();
        _base_dir = _base / "Vireth Game";
        fs::create_directories(_base_dir);
    }
    void place_game(const fs::path& relative) const {
        fs::create_directories((_base_dir / relative).parent_path());
        // copy_file throws if the target already exists, so a case may list each place only once.
        fs::copy_file(DEMO_GAME, _base_dir / relative);
    }
    static fs::path marker_beside(const fs::path& game) {
        return game.parent_path() / "vireth_game_started.txt";
    }

    fs::path _base_dir;
};

TEST_P(GameLaunch, StartsTheChosenExecutableInItsOwnFolder) {
    const LaunchCase& c = GetParam();
    for (const char* game : c.games) {
        place_game(game);
    }
    for (const char* decoy : c.decoys) {
        write_file(_base_dir / decoy, "not a program: starting it would fail");
    }

    const bool launched = launch_game(_base_dir);

    // A null started marks the layout without a game. The search then has to return false and log
    // this one line, with no attempt to launch.
    if (!c.started) {
        EXPECT_FALSE(launched);
        EXPECT_THAT(logged(), ElementsAre("ERROR Game executable not found (searched for main.exe "
                                          "and Launcher.exe)"));
        return;
    }
    EXPECT_TRUE(launched);
    // Written with forward slashes in the table; the system writes its own separator.
    const fs::path started = (_base_dir / c.started).make_preferred();
    // A game directly in the base directory is announced as "Launching game" with its full path;
    // one further down is announced by the found line with its relative path. The success line has
    // the full path in both cases.
    const std::string first_line = c.found_line ? std::string("INFO ") + c.found_line
                                                : "INFO Launching game: " + text(started);
    EXPECT_THAT(logged(),
                ElementsAre(first_line, "INFO Game launched successfully: " + text(started)));
    // The first wait is for the file and the second for its content, because a file can be seen
    // before its text is written. Reading it once straight away could find it empty.
    ASSERT_TRUE(wait_for_file(marker_beside(started)));
    // The game writes its marker at its start; the working directory is the executable's folder.
    EXPECT_TRUE(test_support::wait_until([&] {
        return test_support::read_file(marker_beside(started)) ==
               "started in " + windows_form(started.parent_path());
    })) << test_support::read_file(marker_beside(started));
    for (const char* game : c.games) {
        // Matters for the case with two real games: the copy under a/b/c has to stay without a
        // marker, which shows that only the chosen one was started.
        if (_base_dir / game != started) {
            EXPECT_FALSE(fs::exists(marker_beside(_base_dir / game))) << game;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, GameLaunch,
    ::testing::Values(
        LaunchCase{"BothAtTheTop", {"main.exe"}, {"Launcher.exe"}, "main.exe", nullptr},
        LaunchCase{
            "LauncherAtTheTop", {"Launcher.exe"}, {"Client/main.exe"}, "Launcher.exe", nullptr},
        LaunchCase{"MainInClient",
                   {"Client/main.exe"},
                   {"Tools/Launcher.exe"},
                   "Client/main.exe",
                   "Found main.exe in subdirectory: Client\\main.exe"},
        LaunchCase{"MainTooDeepLauncherOneDown",
                   {"a/b/c/main.exe", "Tools/Launcher.exe"},
                   {},
                   "Tools/Launcher.exe",
                   "Found Launcher.exe in subdirectory: Tools\\Launcher.exe"},
        LaunchCase{"None", {}, {"Client/readme.txt"}, nullptr, nullptr}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(RunnerTest, AFileThatIsNoProgramIsAnErrorAndNoOtherCandidateIsTried) {
    // Both files are in place, but neither can be started. main.exe is chosen first, and its
    // failure has to end the launch; falling back to Launcher.exe would add a second "Launching
    // game" line, which the last check rules out.
    write_file(_base / "main.exe", "plain text, not a program");
    write_file(_base / "Launcher.exe", "plain text as well");
    EXPECT_FALSE(launch_game(_base.path()));
    const auto lines = logged();
    // Guards the two indexed reads below. The system's reason for the failure varies, so only the
    // start of the second line is compared.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "INFO Launching game: " + text(_base / "main.exe"));
    EXPECT_THAT(lines[1], StartsWith("ERROR Error launching game: "));
    EXPECT_THAT(lines, ::testing::Not(::testing::Contains(
                           StartsWith("INFO Launching game: " + text(_base / "Launcher")))));
}

}  // namespace
}  // namespace vireth
