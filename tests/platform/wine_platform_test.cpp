// The platform layer against Windows itself: natively a Wine prefix, in the Windows build the
// system the tests run on.

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "support/wine_prefix.h"

namespace vireth::platform {
namespace {

using test_support::run_reg;
using test_support::TempDir;
using test_support::wait_for_file;
using test_support::write_file;

// Kept without the hive because read_local_machine_value takes a path below HKEY_LOCAL_MACHINE,
// while the reg tool needs the HKLM prefix added in TEST_KEY_PATH. Both must name the same key, or
// the tests would write in one place and read in another.
constexpr const char* TEST_KEY = "SOFTWARE\\ViretInstallerTests\\Platform";
const std::string TEST_KEY_PATH = std::string("HKLM\\") + TEST_KEY;
// Far above what a working prefix needs, even at the first call of a session.
constexpr std::chrono::milliseconds READ_LIMIT = std::chrono::seconds(60);

// ---------------------------------------------------------------------------------------------
// Registry

struct RegistryCase {
    const char* name;
    const char* reg_type;  // as reg add names it
    const char* reg_data;
    std::uint32_t expected_type;
    // Holds nothing for a type that number() does not turn into a number, such as text made of
    // digits.
    std::optional<std::uint64_t> expected_number;

    friend std::ostream& operator<<(std::ostream& stream, const RegistryCase& c) {
        return stream << c.name;
    }
};

// Gives each test a fresh key in the 64-bit view and none in the 32-bit view. The key is removed
// before as well as after a test, so what an interrupted run left behind cannot leak into the next
// one.
class RegistryReadTest : public ::testing::TestWithParam<RegistryCase> {
protected:
    void SetUp() override {
        // The exit code is not checked, since deleting a key that is not there fails and that is
        // the usual case here.
        run_reg({"delete", TEST_KEY_PATH, "/f", "/reg:64"});
        run_reg({"delete", TEST_KEY_PATH, "/f", "/reg:32"});
        // The unrelated value makes the key exist without an Installed value. A test that then
        // finds Installed missing has met a missing value, not a missing key.
        ASSERT_EQ(run_reg({"add", TEST_KEY_PATH, "/v", "Other", "/t", "REG_SZ", "/d", "x", "/f",
                           "/reg:64"}),
                  0);
    }
    void TearDown() override {
        run_reg({"delete", TEST_KEY_PATH, "/f", "/reg:64"});
        run_reg({"delete", TEST_KEY_PATH, "/f", "/reg:32"});
    }
};

TEST_P(RegistryReadTest, GivesTypeAndData) {
    const RegistryCase& c = GetParam();
    ASSERT_TRUE(registry_available());
    // The /f switch makes reg overwrite without asking; a prompt would leave the call waiting for
    // an answer.
    ASSERT_EQ(run_reg({"add", TEST_KEY_PATH, "/v", "Installed", "/t", c.reg_type, "/d", c.reg_data,
                       "/f", "/reg:64"}),
              0);
    const RegistryReadResult read =
        read_local_machine_value(TEST_KEY, "Installed", RegistryView::BITS_64, READ_LIMIT);
    // Has to be an ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(read.value) << read.error;
    EXPECT_EQ(read.value->type, c.expected_type);
    EXPECT_EQ(read.value->number(), c.expected_number);
}

INSTANTIATE_TEST_SUITE_P(
    Types, RegistryReadTest,
    ::testing::Values(RegistryCase{"Dword", "REG_DWORD", "1", REG_TYPE_DWORD, 1},
                      RegistryCase{"DwordZero", "REG_DWORD", "0", REG_TYPE_DWORD, 0},
                      RegistryCase{"Qword", "REG_QWORD", "1", REG_TYPE_QWORD, 1},
                      RegistryCase{"LargeQword", "REG_QWORD", "0x100000001", REG_TYPE_QWORD,
                                   0x100000001ULL},
                      RegistryCase{"DigitAsText", "REG_SZ", "1", REG_TYPE_SZ, std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// Uses the parameterised fixture through TEST_F, which works as long as neither the fixture nor
// this body calls GetParam.
TEST_F(RegistryReadTest, TheTwoViewsAreApart) {
    // Written to the 32-bit view alone. SetUp has already made the key in the 64-bit view, so the
    // read there fails for want of the value, which shows that the views are not mixed up.
    ASSERT_EQ(run_reg({"add", TEST_KEY_PATH, "/v", "Installed", "/t", "REG_DWORD", "/d", "7", "/f",
                       "/reg:32"}),
              0);
    const RegistryReadResult in_64 =
        read_local_machine_value(TEST_KEY, "Installed", RegistryView::BITS_64, READ_LIMIT);
    const RegistryReadResult in_32 =
        read_local_machine_value(TEST_KEY, "Installed", RegistryView::BITS_32, READ_LIMIT);
    EXPECT_FALSE(in_64.value);
    EXPECT_FALSE(in_64.error.empty());
    ASSERT_TRUE(in_32.value) << in_32.error;
    EXPECT_EQ(in_32.value->number(), 7u);
}

TEST_F(RegistryReadTest, MissingValueAndMissingKeyGiveTheSystemsText) {
    // SetUp has created this key, so the first read misses just the value; the second one below
    // asks for a key that was never created.
    const RegistryReadResult no_value =
        read_local_machine_value(TEST_KEY, "Absent", RegistryView::BITS_64, READ_LIMIT);
    EXPECT_FALSE(no_value.value);
    EXPECT_FALSE(no_value.error.empty());
    const RegistryReadResult no_key = read_local_machine_value(
        "SOFTWARE\\ViretInstallerTests\\NoSuchKey", "Installed", RegistryView::BITS_64, READ_LIMIT);
    EXPECT_FALSE(no_key.value);
    EXPECT_FALSE(no_key.error.empty());
}

// ---------------------------------------------------------------------------------------------
// Machine and system folders

TEST(Machine, ArchitectureIsWindowsOwnName) {
    const std::string name = native_architecture_name();
    // These are the spellings Windows uses in PROCESSOR_ARCHITECTURE, so a name in the Linux style
    // such as x86_64 would fail.
    EXPECT_TRUE(name == "AMD64" || name == "ARM64" || name == "x86" || name == "ARM") << name;
    // The width is that of this test program's own build, for example 8 bytes * 8 = 64.
    EXPECT_EQ(pointer_width_bits(), static_cast<int>(sizeof(void*) * 8));
}

TEST(SystemFolders, SystemRootHoldsSystem32) {
    const auto system32 = find_entry_ignoring_case(system_root(), "System32");
    ASSERT_TRUE(system32) << system_root();
    // Asked for in capitals, although the file is commonly stored in lower case. On a
    // case-sensitive file system a plain path lookup could miss it.
    EXPECT_TRUE(find_entry_ignoring_case(*system32, "KERNEL32.DLL")) << *system32;
    EXPECT_FALSE(find_entry_ignoring_case(*system32, "vireth_no_such.dll"));
}

// ---------------------------------------------------------------------------------------------
// Processes

class CommandInterpreterTest : public ::testing::Test {
protected:
    // A batch file in a folder whose name cmd would otherwise split or interpret.
    std::filesystem::path write_batch(const std::string& file_name, const std::string& body) {
        // The blank, the ampersand and the parentheses all mean something to cmd when they are not
        // quoted, so every test that uses this folder also checks that its name survives.
        const std::filesystem::path folder = _base / "runtime folder & (x64)";
        write_file(folder / file_name, "@echo off\r\n" + body + "\r\n");
        return folder;
    }

    // Runs a batch file by a name relative to the working directory, so install.bat becomes the
    // command ".\install.bat" with its quotes. The quotes keep blanks and operators in the name
    // literal. Without a timeout or a stop the call waits for the interpreter to end.
    ProcessRunResult run(const std::filesystem::path& folder, const std::string& file_name,
                         std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                         StopRequested stop = {}) {
        CommandInterpreterRun request;
        request.command = "\".\\" + file_name + "\"";
        request.working_dir = folder;
        request.timeout = timeout;
        request.stop_requested = std::move(stop);
        return run_command_interpreter(request);
    }

    TempDir _base;
};

TEST(CommandInterpreterArguments, QuoteTheCommandOnceMoreForSlashS) {
    // With /s, cmd strips the first and the last quote of what follows /c and keeps the rest as it
    // stands. The outer pair is there to be stripped, which leaves the command with its own
    // quotes. /d keeps AutoRun commands from the registry out of the run.
    EXPECT_EQ(command_interpreter_arguments("\".\\install_vcredist.bat\""),
              "/d /s /c \"\".\\install_vcredist.bat\"\"");
}

TEST_F(CommandInterpreterTest, ReportsTheExitCodeAndRunsInTheWorkingDirectory) {
    // The marker has a relative name, so finding it in the folder proves the working directory,
    // and the unusual code 7 cannot be mistaken for a general failure.
    const auto folder = write_batch("install_vcredist.bat", "echo done> marker.txt\r\nexit /b 7");
    const ProcessRunResult result = run(folder, "install_vcredist.bat");
    EXPECT_EQ(result.status, ProcessRunStatus::EXITED) << result.description;
    EXPECT_EQ(result.exit_code, 7);
    EXPECT_TRUE(std::filesystem::exists(folder / "marker.txt"));
}

TEST_F(CommandInterpreterTest, KeepsOutputAndErrorsInTheOrderWritten) {
    // The second line goes to the error stream and the third comes from a child interpreter. The
    // expected text results only if both streams, the child's included, end up in one sequence.
    const auto folder =
        write_batch("install_vcredist.bat",
                    "echo first\r\necho second>&2\r\ncmd /d /c echo third\r\nexit /b 1");
    const ProcessRunResult result = run(folder, "install_vcredist.bat");
    EXPECT_EQ(result.status, ProcessRunStatus::EXITED) << result.description;
    EXPECT_EQ(result.output, "first\r\nsecond\r\nthird\r\n");
}

// Far more than is kept: the batch file is never held up by what it writes, and the end of it
// is what is kept.
TEST_F(CommandInterpreterTest, KeepsTheEndOfWhatAChattyBatchFileWrites) {
    // The loop writes about 199,000 bytes, in lines of at most 50 bytes with their line ends. The
    // doubled percent sign is what a loop variable needs inside a batch file.
    const auto folder = write_batch(
        "install_vcredist.bat",
        "for /l %%i in (1,1,4000) do echo line %%i of what the runtime's installer writes\r\n"
        "exit /b 0");
    const ProcessRunResult result = run(folder, "install_vcredist.bat");
    EXPECT_EQ(result.status, ProcessRunStatus::EXITED) << result.description;
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_LE(result.output.size(), KEPT_OUTPUT_BYTES);
    // The margin of 100 bytes is two of the longest lines, so a partly dropped first line is
    // tolerated while a much shorter tail is not.
    EXPECT_GT(result.output.size(), KEPT_OUTPUT_BYTES - 100);
    EXPECT_TRUE(result.output.ends_with("line 4000 of what the runtime's installer writes\r\n"))
        << result.output.substr(result.output.size() -
                                std::min<std::size_t>(200, result.output.size()));
    EXPECT_EQ(result.output.find("line 1 of"), std::string::npos);
}

// Adds a parameter to the plain fixture through WithParamInterface, since CommandInterpreterTest
// derives from Test and not from TestWithParam.
class BatchFileNameTest : public CommandInterpreterTest,
                          public ::testing::WithParamInterface<const char*> {};

// Each name reaches cmd as one name, with its blanks and cmd's operators taken literally.
TEST_P(BatchFileNameTest, StaysOneName) {
    const auto folder = write_batch(GetParam(), "exit /b 3");
    const ProcessRunResult result = run(folder, GetParam());
    EXPECT_EQ(result.status, ProcessRunStatus::EXITED) << result.description;
    EXPECT_EQ(result.exit_code, 3);
}

INSTANTIATE_TEST_SUITE_P(Names, BatchFileNameTest,
                         ::testing::Values("install_vcredist.bat", "install vc redist.bat",
                                           "setup&run.bat"));

TEST_F(CommandInterpreterTest, ACmdExeInTheWorkingDirectoryIsNotTheOneRun) {
    const auto folder = write_batch("install_directx.bat", "exit /b 0");
    // A process search that looks in the working directory first would find this file and fail to
    // start it, so an exit code of 0 shows that another cmd.exe ran.
    write_file(folder / "cmd.exe", "not a program");
    const ProcessRunResult result = run(folder, "install_directx.bat");
    EXPECT_EQ(result.status, ProcessRunStatus::EXITED) << result.description;
    EXPECT_EQ(result.exit_code, 0);
}

// How a batch file starts a program that outlives the time-out; the program says when it has
// started, and would say so again some seconds later.
struct StartedProgramCase {
    const char* label;
    // Put directly in front of STARTED_PROGRAM, so a non-empty text must end with a blank. With an
    // empty one the batch file runs the program itself and waits for it.
    const char* start;  // what starts the program, followed by the program

    friend std::ostream& operator<<(std::ostream& stream, const StartedProgramCase& c) {
        return stream << c.label;
    }
};

// Six pings go out about one second apart, which makes a pause of roughly five seconds between the
// two files. The quotes hand the redirections and ampersands to the inner cmd instead of the batch
// file.
const char* const STARTED_PROGRAM =
    "cmd /d /c \"echo started> started.txt & ping -n 6 127.0.0.1 >nul & echo late> late.txt\"";

class TimeOutTest : public CommandInterpreterTest,
                    public ::testing::WithParamInterface<StartedProgramCase> {};

// After the time-out nothing of the batch file runs any more: not the interpreter, not a
// program it waits for, not one it started beside itself or in a console of its own.
TEST_P(TimeOutTest, EndsEverythingTheBatchFileStarted) {
    // The closing ping keeps the batch file busy for about 29 seconds. Without it the two cases
    // that do not wait for the program would end before the time-out and test nothing.
    const auto folder =
        write_batch("install_vcredist.bat", std::string(GetParam().start) + STARTED_PROGRAM +
                                                "\r\nping -n 30 127.0.0.1 >nul");
    // The program starts within these 3 seconds, so its second file would be due 8 seconds after
    // the batch file's start at the latest. The watch below lasts until about second 11, which
    // covers that with some room.
    const ProcessRunResult result =
        run(folder, "install_vcredist.bat", std::chrono::milliseconds(3000));
    EXPECT_EQ(result.status, ProcessRunStatus::TIMED_OUT);
    // Without the first file, the absence of the second would prove nothing, as the program might
    // never have run.
    ASSERT_TRUE(std::filesystem::exists(folder / "started.txt"))
        << "the program had not started when the time ran out";
    // The program would write its second file five seconds after its first.
    EXPECT_FALSE(test_support::wait_until(
        [&] { return std::filesystem::exists(folder / "late.txt"); }, std::chrono::seconds(8)));
}

INSTANTIATE_TEST_SUITE_P(Starts, TimeOutTest,
                         ::testing::Values(StartedProgramCase{"WaitedFor", ""},
                                           StartedProgramCase{"Beside", "start /b "},
                                           StartedProgramCase{"OwnConsole", "start \"\" "}),
                         [](const auto& test) { return std::string(test.param.label); });

#ifndef _WIN32
// Whether a process of this Wine prefix runs `program` (as Wine shows it, the loader's first
// argument).
bool wine_program_runs(std::string_view program) {
    const std::string prefix = std::string("WINEPREFIX=") + std::getenv("WINEPREFIX");
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string arguments = test_support::read_file(entry->path() / "cmdline");
        const std::string environment = test_support::read_file(entry->path() / "environ");
        if (std::string_view(arguments).substr(0, arguments.find('\0')) == program &&
            environment.find(prefix + '\0') != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The first program of a Wine session starts the prefix's own services, and they inherit its
// environment; a time-out ends the run, not them, and the session's next program starts as usual.
TEST_F(CommandInterpreterTest, ATimeOutLeavesWinesOwnServicesRunning) {
    // A new session, so that the timed-out run is its first program.
    ASSERT_EQ(std::system("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1; "
                          "wineserver -p >/dev/null 2>&1 </dev/null"),
              0);
    const auto folder = write_batch("install_vcredist.bat", "ping -n 30 127.0.0.1 >nul");
    ASSERT_EQ(run(folder, "install_vcredist.bat", std::chrono::milliseconds(3000)).status,
              ProcessRunStatus::TIMED_OUT);
    EXPECT_TRUE(wine_program_runs("C:\\windows\\system32\\services.exe"));

    const auto next = write_batch("install_directx.bat", "exit /b 7");
    const ProcessRunResult result = run(next, "install_directx.bat");
    EXPECT_EQ(result.status, ProcessRunStatus::EXITED) << result.description;
    EXPECT_EQ(result.exit_code, 7);
}
#endif

// The interpreter's own end ends nothing else: what the batch file left running finishes.
TEST_F(CommandInterpreterTest, WhatTheBatchFileLeavesRunningRunsOn) {
    // The program left behind pauses for about two seconds, while the batch file exits at once.
    const auto folder = write_batch(
        "install_vcredist.bat",
        "start /b cmd /d /c \"ping -n 3 127.0.0.1 >nul & echo done> finished.txt\"\r\nexit /b 0");
    const ProcessRunResult result =
        run(folder, "install_vcredist.bat", std::chrono::milliseconds(60000));
    EXPECT_EQ(result.status, ProcessRunStatus::EXITED) << result.description;
    // Shows that the run returned before the program was done: a program that outlives the
    // interpreter must not hold up the wait, even though it was started in the same console.
    EXPECT_FALSE(std::filesystem::exists(folder / "finished.txt"));
    EXPECT_TRUE(wait_for_file(folder / "finished.txt"));
}

TEST_F(CommandInterpreterTest, AStopEndsTheWaitWhileTheBatchFileRunsOn) {
    const auto folder =
        write_batch("install_vcredist.bat", "ping -n 3 127.0.0.1 >nul\r\necho done> finished.txt");
    // The stop is requested from the outset and no timeout is given, so nothing but the stop can
    // end the wait this early. Unlike a time-out, it leaves the batch file alive, which the file
    // appearing later confirms.
    const ProcessRunResult result =
        run(folder, "install_vcredist.bat", std::nullopt, [] { return true; });
    EXPECT_EQ(result.status, ProcessRunStatus::STOPPED);
    EXPECT_FALSE(std::filesystem::exists(folder / "finished.txt"));
    EXPECT_TRUE(wait_for_file(folder / "finished.txt"));
}

// The identity names the interpreter while it runs, and no process once it has ended; the same
// id with another start time is another process.
TEST_F(CommandInterpreterTest, TheStartedInterpretersIdentityRunsUntilItsEnd) {
    const auto folder = write_batch("install_vcredist.bat", "ping -n 2 127.0.0.1 >nul");
    CommandInterpreterRun request;
    request.command = "\".\\install_vcredist.bat\"";
    request.working_dir = folder;
    std::optional<ProcessIdentity> identity;
    // Both flags start at the value that fails the test, so a callback that is never called cannot
    // pass unnoticed.
    bool running_at_start = false;
    bool other_start_running = true;
    request.started = [&](const ProcessIdentity& started) {
        identity = started;
        running_at_start = process_is_running(started);
        // Process ids are reused, so the id alone does not identify a process. The same id with a
        // start time one unit later has to count as not running.
        other_start_running = process_is_running({started.id, started.start_time + 1});
    };
    const ProcessRunResult result = run_command_interpreter(request);
    EXPECT_EQ(result.status, ProcessRunStatus::EXITED) << result.description;
    ASSERT_TRUE(identity);
    EXPECT_TRUE(running_at_start);
    EXPECT_FALSE(other_start_running);
    // Asked after the run has returned, when the interpreter has ended and the saved identity must
    // no longer match anything.
    EXPECT_FALSE(process_is_running(*identity));
}

// Whoever shows the wait hears of every second of it, in order, from the waiting thread.
TEST_F(CommandInterpreterTest, EachSecondOfTheWaitIsReported) {
    const auto folder = write_batch("install_vcredist.bat", "ping -n 4 127.0.0.1 >nul");
    CommandInterpreterRun request;
    request.command = "\".\\install_vcredist.bat\"";
    request.working_dir = folder;
    std::vector<long long> seconds;
    const auto waiting_thread = std::this_thread::get_id();
    // Can only turn from true to false, so one call from another thread is enough to fail. It
    // would also stay true with no calls at all, which the count below rules out.
    bool on_waiting_thread = true;
    request.each_second = [&](std::chrono::seconds elapsed) {
        seconds.push_back(elapsed.count());
        on_waiting_thread = on_waiting_thread && std::this_thread::get_id() == waiting_thread;
    };
    const ProcessRunResult result = run_command_interpreter(request);
    EXPECT_EQ(result.status, ProcessRunStatus::EXITED) << result.description;
    // Four pings take about three seconds. Two reports are enough here, because the third second
    // may coincide with the end of the batch file.
    ASSERT_GE(seconds.size(), 2u) << "the batch file waits three seconds";
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        // The reports must read 1, 2, 3 and so on: a skipped, repeated or zero second breaks the
        // match with the index.
        EXPECT_EQ(seconds[i], static_cast<long long>(i + 1));
    }
    EXPECT_TRUE(on_waiting_thread);
}

TEST_F(CommandInterpreterTest, AMissingWorkingDirectoryIsAFailureWithDescription) {
    // The folder is never created, so no interpreter can run there. The outcome is FAILED with a
    // text, not EXITED with some error code.
    const ProcessRunResult result = run(_base / "absent", "install_vcredist.bat");
    EXPECT_EQ(result.status, ProcessRunStatus::FAILED);
    EXPECT_FALSE(result.description.empty());
}

TEST(DetachedStart, FilesThatAreNoProgramAreNotStarted) {
    TempDir base;
    // The .exe name is right and the content is not, so the refusal has to come from trying to
    // start the file. The second start below covers a file that is not there.
    write_file(base / "main.exe", "plain text, not a program");
    const DetachedStartResult not_a_program = start_detached(base / "main.exe", base.path());
    EXPECT_FALSE(not_a_program.started);
    EXPECT_FALSE(not_a_program.description.empty());
    const DetachedStartResult absent = start_detached(base / "Launcher.exe", base.path());
    EXPECT_FALSE(absent.started);
    EXPECT_FALSE(absent.description.empty());
}

TEST(DetachedStart, StartsAProgramAndLeavesItRunningOnItsOwn) {
    TempDir base;
    const std::filesystem::path folder = base / "Game Folder";
    std::filesystem::create_directories(folder);
#ifdef VIRETH_DETACHED_CHILD
    std::filesystem::copy_file(VIRETH_DETACHED_CHILD, folder / "main.exe");
#else
    // Without the mingw compiler the native build has no stand-in of its own: a program of the
    // prefix shows at least that the start is reported (Wine's cmd ends at once on an empty
    // input).
    const auto system32 = find_entry_ignoring_case(system_root(), "system32");
    ASSERT_TRUE(system32);
    std::filesystem::copy_file(*system32 / "cmd.exe", folder / "main.exe");
#endif
    const DetachedStartResult result = start_detached(folder / "main.exe", folder);
    EXPECT_TRUE(result.started) << result.description;
#ifdef VIRETH_DETACHED_CHILD
    // The child runs on its own, in the folder it was given; its mark comes in its own time.
    EXPECT_TRUE(wait_for_file(folder / "started.txt"));
#endif
}

#ifdef VIRETH_ARGUMENT_ECHO
// The relaunch of the administrator gate: the shell starts the program (Wine, whose user counts
// as an administrator, without a prompt) with the very arguments of the parameter text.
TEST(ElevatedStart, TheShellStartsTheProgramWithTheGivenArguments) {
    TempDir base;
    const std::filesystem::path folder = base / "Game & Folder";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(VIRETH_ARGUMENT_ECHO, folder / "vireth-installer.exe");
    const ElevatedStart start = start_elevated(folder / "vireth-installer.exe", R"("a" "b c")");
    EXPECT_TRUE(start.handed_over);
    EXPECT_GT(start.code, 32);
    const std::filesystem::path echo = folder / "arguments.txt";
    ASSERT_TRUE(test_support::wait_until([&] { return std::filesystem::exists(echo); }));
    // Written once the program has its arguments; the file may still be filling.
    EXPECT_TRUE(test_support::wait_until([&] {
        return test_support::read_file(echo) == "a\nb c\n";
    })) << test_support::read_file(echo);
}
#endif

}  // namespace
}  // namespace vireth::platform
