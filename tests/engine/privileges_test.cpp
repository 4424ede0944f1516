// Administrator rights and the elevated relaunch: the parameter text must give the elevated
// instance exactly the arguments this one received.

#include "engine/core/privileges.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "platform/platform.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"
#include "support/wine_prefix.h"

namespace vireth {
namespace {

using test_support::TempDir;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks how arguments are quoted into one command line, how such a line is split again, and the
// rights check and elevated relaunch that depend on both. One table of cases feeds an exact
// comparison and a round trip, and its arguments are used once more in the comparison with
// Windows. The last tests put lambdas in place of the rights probe and the elevated starter, call
// the code and read back what it logged. Those two seams and the logger outlive a single test, so
// the fixture resets them each time.
struct QuotingCase {
    const char* name;
    std::string argument;
    std::string quoted;

    // Found by googletest when it prints a parameter, so a failure shows the case's name instead
    // of the raw bytes of the struct.
    friend std::ostream& operator<<(std::ostream& stream, const QuotingCase& c) {
        return stream << c.name;
    }
};

// Backslashes are doubled only where a quote mark follows them, the closing mark included. In
// a\\"b the two become four and a fifth escapes the mark, while those in C:\a b\c stay single
// because a letter follows each.
const QuotingCase QUOTING_CASES[] = {
    {"Plain", "a", R"("a")"},
    {"Blank", "b c", R"("b c")"},
    {"Empty", "", R"("")"},
    {"InnerQuote", R"(say "hi")", R"("say \"hi\"")"},
    {"TrailingBackslash", R"(C:\Games\)", R"("C:\Games\\")"},
    {"TwoTrailingBackslashes", R"(C:\Games\\)", R"("C:\Games\\\\")"},
    {"BackslashesBeforeQuote", R"(a\\"b)", R"("a\\\\\"b")"},
    {"BackslashesElsewhereStay", R"(C:\a b\c)", R"("C:\a b\c")"},
    {"Unicode", "Spiele \xC3\xBC\xE2\x82\xAC", "\"Spiele \xC3\xBC\xE2\x82\xAC\""},
};

// A row added to the table runs through both tests below, so it needs the right quoted text and
// must also survive the split.
class QuoteArgumentTest : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(QuoteArgumentTest, QuotesByTheWindowsSplittingRules) {
    EXPECT_EQ(quote_command_line_argument(GetParam().argument), GetParam().quoted);
}

// Matching on exactly one element also shows that a blank does not cut the argument in two and
// that an empty argument is not lost.
TEST_P(QuoteArgumentTest, SplitsBackToTheArgument) {
    EXPECT_THAT(platform::split_command_line(quote_command_line_argument(GetParam().argument)),
                ElementsAre(GetParam().argument));
}

INSTANTIATE_TEST_SUITE_P(Arguments, QuoteArgumentTest, ::testing::ValuesIn(QUOTING_CASES),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(RelaunchParameters, QuotesEachArgumentAndJoinsWithOneBlank) {
    EXPECT_EQ(relaunch_parameters({"a", "b c"}), R"("a" "b c")");
    EXPECT_EQ(relaunch_parameters({}), "");
    // The list puts a closing backslash right before a joining blank and an empty argument at the
    // end, where wrong quoting would merge two arguments or drop one.
    const std::vector<std::string> arguments = {"a", "b c", R"(x"y)", R"(C:\dir\)", ""};
    EXPECT_EQ(platform::split_command_line(relaunch_parameters(arguments)), arguments);
}

TEST(SplitCommandLine, FollowsWindowsForTextItDidNotWrite) {
    // What a user may type by hand: the splitter must agree with Windows on these too, since
    // the elevated instance's arguments come from the process's own split.
    EXPECT_THAT(platform::split_command_line(R"(  a   "b c"d  )"), ElementsAre("a", "b cd"));
    // Two backslashes before a mark shrink to one and the mark still opens a quoted part, which
    // gives \c d. The backslash in a\b has no mark after it and stays as it is.
    EXPECT_THAT(platform::split_command_line(R"(a\b \\"c d")"), ElementsAre(R"(a\b)", R"(\c d)"));
    // A doubled mark inside a quoted part is a literal mark that also ends the quoted part,
    // which the next mark opens again (unlike the C runtime since 2008).
    EXPECT_THAT(platform::split_command_line(R"("a""b" c)"), ElementsAre(R"(a"b c)"));
    // CommandLineToArgvW answers an empty string with the path of the executable, so the empty
    // text is a case of its own here: no arguments at all.
    EXPECT_THAT(platform::split_command_line(""), ElementsAre());
}

// ---------------------------------------------------------------------------------------------
// Against Windows itself: CommandLineToArgvW under Wine (natively) or the system's own (in the
// Windows build, where split_command_line calls it directly).

#ifdef VIRETH_SPLIT_COMMAND_LINE_EXE
std::vector<std::vector<std::string>> split_by_windows(const std::vector<std::string>& lines) {
    TempDir work;
    std::string input;
    for (const std::string& line : lines) {
        // The line break separates one command line from the next, so a command line given to this
        // function must not contain one.
        input += line + "\n";
    }
    test_support::write_file(work / "in.txt", input);
    // Changing into the work folder lets the program take plain file names instead of Unix paths.
    // The single quotes keep blanks in both paths together, and the redirections keep Wine's
    // messages out of the test output and its input empty.
    const std::string command = "cd '" + work.path().string() + "' && wine '" +
                                std::string(VIRETH_SPLIT_COMMAND_LINE_EXE) +
                                "' in.txt out.txt >/dev/null 2>&1 </dev/null";
    // A failed cd, a missing wine and an error exit of the program all end here, so the caller
    // never compares against output that was not produced.
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("the splitter did not run under Wine");
    }
    std::vector<std::vector<std::string>> split;
    std::istringstream output(test_support::read_file(work / "out.txt"));
    std::string line;
    while (std::getline(output, line)) {
        std::vector<std::string> arguments;
        std::istringstream fields(line);
        std::string argument;
        // Each argument must be followed by the separator for an empty one to be read back: a line
        // with just the separator gives one empty argument, an empty line gives none.
        while (std::getline(fields, argument, '\x1f')) {
            arguments.push_back(argument);
        }
        split.push_back(arguments);
    }
    return split;
}

TEST(CommandLineToArgvW, GivesTheElevatedInstanceTheSameArguments) {
    std::vector<std::vector<std::string>> argument_lists = {{"a", "b c"}};
    for (const QuotingCase& c : QUOTING_CASES) {
        argument_lists.push_back({c.argument});
    }
    std::vector<std::string> lines;
    // The lines keep the order of argument_lists and the typed ones are appended after them, so
    // one index fits both lists in the first loop below.
    for (const auto& arguments : argument_lists) {
        lines.push_back(relaunch_parameters(arguments));
    }
    // Hand-written lines the port of the rules must read as Windows does.
    const std::vector<std::string> typed = {R"(  a   "b c"d  )", R"(a\b \\"c d")", R"("a""b" c)",
                                            R"(a"""b c""""d)"};
    lines.insert(lines.end(), typed.begin(), typed.end());

    const auto split = split_by_windows(lines);
    // Stops the test here on a mismatch, since both loops index split by the position of the line.
    ASSERT_EQ(split.size(), lines.size());
    // Windows must give back the original arguments; the typed lines have no such original and are
    // left out.
    for (std::size_t i = 0; i < argument_lists.size(); ++i) {
        EXPECT_EQ(split[i], argument_lists[i]) << lines[i];
    }
    // Covers the typed lines as well, with the answer from Windows as the expected value.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(platform::split_command_line(lines[i]), split[i]) << lines[i];
    }
}
#endif

// ---------------------------------------------------------------------------------------------
// The rights test and the relaunch, with the system's answers played by the seams.

class PrivilegesLog : public ::testing::Test {
protected:
    void SetUp() override { setup_logging(_base.path()); }
    // Runs after a failed assertion too. One test's starter captures that test's local variables
    // by reference, so it must not stay in place once the test has ended.
    void TearDown() override {
        set_admin_rights_probe(nullptr);
        set_elevated_starter(nullptr);
        stop_logging();
    }
    // Leaves out the first five messages, which come from the start of logging. With fewer than
    // five in the log, the minimum keeps the erase inside the vector and the result is empty.
    std::vector<std::string> messages_after_header() const {
        auto messages = test_support::log_messages(_base / LOG_FILE_NAME);
        messages.erase(messages.begin(),
                       messages.begin() + std::min<std::size_t>(5, messages.size()));
        return messages;
    }

    TempDir _base;
};

TEST_F(PrivilegesLog, AnUnanswerableRightsQuestionCountsAsNoRights) {
    set_admin_rights_probe([] {
        // The answer is true but carries an error text, and the error must win.
        return platform::AdminQuery{true, "shell32.dll: not found", {}, {}};
    });
    EXPECT_FALSE(is_running_as_admin());
    // An exception from the probe must not reach the caller; it is logged in the same form as an
    // error text.
    set_admin_rights_probe([]() -> platform::AdminQuery { throw std::runtime_error("no shell"); });
    EXPECT_FALSE(is_running_as_admin());
    // An answer without an error is taken as it is and logs nothing, so the list below holds two
    // warnings for three questions.
    set_admin_rights_probe([] { return platform::AdminQuery{true, {}, {}, {}}; });
    EXPECT_TRUE(is_running_as_admin());
    EXPECT_THAT(messages_after_header(),
                ElementsAre("WARNING Failed to check admin status: shell32.dll: not found",
                            "WARNING Failed to check admin status: no shell"));
}

TEST_F(PrivilegesLog, RelaunchHandsTheExecutableAndItsArgumentsToTheShell) {
    std::filesystem::path started;
    std::string parameters;
    set_elevated_starter([&](const std::filesystem::path& executable, std::string_view text) {
        started = executable;
        // Copies the text, because the view need not stay valid after the starter returns.
        parameters = text;
        return platform::ElevatedStart{true, 42};
    });
    EXPECT_TRUE(relaunch_as_admin());
    EXPECT_EQ(started, platform::executable_path());
    std::vector<std::string> arguments = platform::process_arguments();
    // The first entry is the program itself, which the shell receives separately as the
    // executable.
    arguments.erase(arguments.begin());
    // Compares the arguments after splitting, so the test does not depend on how they were quoted.
    EXPECT_EQ(platform::split_command_line(parameters), arguments);
    EXPECT_THAT(messages_after_header(),
                ElementsAre("INFO Attempting to relaunch as administrator: " +
                                path_to_utf8(platform::executable_path()),
                            "INFO Successfully initiated relaunch as administrator"));
}

TEST_F(PrivilegesLog, AStartNotHandedOverIsAFailureWithTheSystemsCode) {
    // SE_ERR_ACCESSDENIED, what ShellExecuteW answers when the user declines the prompt.
    set_elevated_starter([](const std::filesystem::path&, std::string_view) {
        return platform::ElevatedStart{false, 5};
    });
    EXPECT_FALSE(relaunch_as_admin());
    set_elevated_starter([](const std::filesystem::path&, std::string_view) {
        // ShellExecuteW reports success with values above 32, which makes 32 the highest failure
        // code.
        return platform::ElevatedStart{false, 32};
    });
    EXPECT_FALSE(relaunch_as_admin());
    const auto messages = messages_after_header();
    // Each call logs its attempt and then its error, so the errors stand at 1 and 3.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[1], "ERROR Failed to relaunch as administrator (error code: 5)");
    EXPECT_EQ(messages[3], "ERROR Failed to relaunch as administrator (error code: 32)");
}

TEST_F(PrivilegesLog, AFailureWhileRelaunchingIsLoggedWithItsTrace) {
    set_elevated_starter(
        [](const std::filesystem::path&, std::string_view) -> platform::ElevatedStart {
            throw std::runtime_error("shell unavailable");
        });
    EXPECT_FALSE(relaunch_as_admin());
    const auto messages = messages_after_header();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[1], "ERROR Error relaunching as administrator: shell unavailable");
    // Searches all the lines after the error, since the number of lines in the trace is not fixed.
    EXPECT_THAT(std::vector<std::string>(messages.begin() + 2, messages.end()),
                Contains(HasSubstr("std::runtime_error: shell unavailable")));
}

}  // namespace
}  // namespace vireth
