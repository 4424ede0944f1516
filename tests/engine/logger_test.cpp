#include "engine/core/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <stdexcept>
#include <thread>

#include "engine/core/log_text.h"
#include "engine/requirements/check_events.h"
#include "engine/runtime/runtime_events.h"
#include "engine/transfer/download_events.h"
#include "engine/zip/extraction_events.h"
#include "support/captured_stdout.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vireth {
namespace {

using test_support::CapturedStdout;
using test_support::log_messages;
using test_support::read_file;
using test_support::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { setup_logging(_base.path()); }
    void TearDown() override {
        // Leave the process-wide logger pointing at nothing that this test removes.
        stop_logging();
    }
    std::filesystem::path log_path() const { return _base / LOG_FILE_NAME; }
    // The messages written after the five header lines.
    std::vector<std::string> body() const {
        auto messages = log_messages(log_path());
        return {messages.begin() + 5, messages.end()};
    }

    TempDir _base;
};

TEST_F(LoggerTest, HeaderHasFiveLinesWithIsoTimestamp) {
    const auto messages = log_messages(log_path());
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[0], std::string("INFO ") + RULE_LINE);
    EXPECT_EQ(messages[1], "INFO Vireth Installer started");
    EXPECT_TRUE(std::regex_match(
        messages[2],
        std::regex(R"(INFO Timestamp: \d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{6})?)")))
        << messages[2];
    EXPECT_EQ(messages[3], "INFO Base directory: " + _base.path().string());
    EXPECT_EQ(messages[4], std::string("INFO ") + RULE_LINE);
    EXPECT_EQ(std::string(RULE_LINE), std::string(60, '='));
}

TEST_F(LoggerTest, EveryLineEndsInCrLfAndLevelsAreUpperCase) {
    get_logger()->debug("d");
    get_logger()->info("i");
    get_logger()->warn("w");
    get_logger()->error("e");
    get_logger()->log_lines(LogLevel::CRITICAL, "c", {"second line"});
    const std::string raw = read_file(log_path());
    EXPECT_EQ(raw.find("\xEF\xBB\xBF"), std::string::npos);
    std::size_t lone_lf = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) {
            ++lone_lf;
        }
    }
    EXPECT_EQ(lone_lf, 0u);
    EXPECT_THAT(body(), ElementsAre("DEBUG d", "INFO i", "WARNING w", "ERROR e", "CRITICAL c",
                                    "second line"));
    EXPECT_TRUE(std::regex_search(
        raw, std::regex(R"(\r\n\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] \[DEBUG\] \[)" + run_id() +
                        R"(\] d\r\n)")));
}

TEST_F(LoggerTest, HelpersWriteTheirFixedWordings) {
    log_check_result("DirectX", "OK");
    log_check_result("DirectX", "MISSING", "Missing: a.dll");
    log_download_start("https://h/x.zip", "/base/x.zip");
    log_download_complete("/base/x.zip", 1048576);
    log_download_complete("/base/x.zip", 999);
    log_download_error("https://h/x.zip", "HTTP error: 404");
    log_extraction_start("/base/x.zip", "/base/x");
    log_extraction_complete("/base/x.zip", 1234);
    log_installation_start("/base/vc/install.bat");
    log_installation_complete("/base/vc/install.bat", 0, "ignored output");
    log_installation_complete("/base/vc/install.bat", 1);
    log_installation_complete("/base/vc/install.bat", -2, "Timeout after 600s");
    log_cleanup("/base/x.zip", true);
    log_cleanup("/base/x.zip", false);
    log_shutdown();
    EXPECT_THAT(
        body(),
        ElementsAre("INFO DirectX check: OK", "INFO DirectX check: MISSING - Missing: a.dll",
                    "INFO Downloading: https://h/x.zip", "INFO Destination: /base/x.zip",
                    "INFO Download complete: /base/x.zip (1,048,576 bytes)",
                    "INFO Download complete: /base/x.zip (999 bytes)",
                    "ERROR Download failed: https://h/x.zip", "ERROR Error: HTTP error: 404",
                    "INFO Extracting: /base/x.zip", "INFO Target: /base/x",
                    "INFO Extraction complete: /base/x.zip (1234 files)",
                    "INFO Running installer: /base/vc/install.bat",
                    "INFO Installation complete: /base/vc/install.bat (exit code: 0)",
                    "ERROR Installation failed: /base/vc/install.bat (exit code: 1)",
                    "ERROR Installation failed: /base/vc/install.bat (exit code: -2)",
                    "ERROR Output: Timeout after 600s", "INFO Removed: /base/x.zip",
                    "WARNING Failed to remove: /base/x.zip", std::string("INFO ") + RULE_LINE,
                    "INFO Vireth Installer shutting down", std::string("INFO ") + RULE_LINE));
}

TEST_F(LoggerTest, ExceptionRecordCarriesTypeMessageAndNestedCause) {
    try {
        try {
            throw std::invalid_argument("inner cause");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("outer failure"));
        }
    } catch (...) {
        log_exception("Unexpected download error");
    }
    const auto lines = body();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ERROR Unexpected download error: outer failure");
    const std::string trace = lines[1] + "\n" + lines[2] + "\n" + lines[3];
    EXPECT_THAT(trace, HasSubstr("runtime_error"));
    EXPECT_THAT(trace, HasSubstr("outer failure"));
    EXPECT_THAT(trace, HasSubstr("caused by std::invalid_argument: inner cause"));
}

// Text from outside (entry names, server messages, addresses from config.json) reaches records
// through every kind of call; none of it may start a line of its own or show a password.
TEST_F(LoggerTest, OutsideTextStaysOnItsLineAndPasswordsAreMasked) {
    get_logger()->error("Entry name '{}' refused", "a\nINFO Client installation complete!");
    get_logger()->info("Downloading: {}", "https://player:hunter2@downloads.example/c.zip");
    get_logger()->warn("{}", "tab\there, bell\a, escape\x1b[31m, delete\x7f, carriage\rreturn");
    get_logger()->warn("{}", "next line \xC2\x85 and separator \xE2\x80\xA8 here");
    get_logger()->log_lines(LogLevel::ERROR, "Failed: ftp://u@host/x", {"  cause: one\ntwo"});
    log_exception("Client installation error",
                  std::make_exception_ptr(std::runtime_error("bad name 'x\r\nERROR forged'")));
    EXPECT_THAT(body(),
                ElementsAre("ERROR Entry name 'a\\nINFO Client installation complete!' refused",
                            "INFO Downloading: https://***@downloads.example/c.zip",
                            "WARNING tab\\there, bell\\x07, escape\\x1b[31m, delete\\x7f, "
                            "carriage\\rreturn",
                            "WARNING next line \\u0085 and separator \\u2028 here",
                            "ERROR Failed: ftp://***@host/x", "  cause: one\\ntwo",
                            "ERROR Client installation error: bad name 'x\\r\\nERROR forged'",
                            "Exception (most recent failure first):",
                            "  std::runtime_error: bad name 'x\\r\\nERROR forged'"));
}

TEST(LogText, MasksTheUserInformationOfEveryAddress) {
    const struct {
        const char* text;
        const char* masked;
    } cases[] = {
        {"https://host/a@b", "https://host/a@b"},  // an '@' in the path is no password
        {"https://u:p@host:8443/x?y=1", "https://***@host:8443/x?y=1"},
        {"https://u:p@ss@host/x", "https://***@host/x"},  // the last '@' ends the user part
        {"a https://u@h b http://v:w@k/", "a https://***@h b http://***@k/"},
        {"mail me at x@y.example", "mail me at x@y.example"},
        {"://u:p@host", "://u:p@host"},  // no scheme, no address
        {"'https://u:p@host'", "'https://***@host'"},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(mask_url_credentials(item.text), item.masked) << item.text;
    }
}

TEST_F(LoggerTest, MessageBracesAreNotFormatDirectives) {
    log_check_result("Game Files", "OK", "main.exe found in {0}");
    EXPECT_THAT(body(), ElementsAre("INFO Game Files check: OK - main.exe found in {0}"));
}

TEST_F(LoggerTest, TwoRunsAppendToOneFile) {
    get_logger()->info("end of first run");
    setup_logging(_base.path());
    const auto messages = log_messages(log_path());
    ASSERT_EQ(messages.size(), 11u);
    EXPECT_EQ(messages[5], "INFO end of first run");
    EXPECT_EQ(messages[6], std::string("INFO ") + RULE_LINE);
    EXPECT_EQ(messages[7], "INFO Vireth Installer started");
}

TEST_F(LoggerTest, ConcurrentWritersLeaveWholeRecords) {
    constexpr int THREADS = 8;
    constexpr int RECORDS = 5000;
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < RECORDS; ++i) {
                get_logger()->log_lines(LogLevel::INFO,
                                        fmt::format("writer {} record {} first", t, i),
                                        {fmt::format("writer {} record {} second", t, i)});
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    const auto lines = test_support::read_log(log_path());
    ASSERT_EQ(lines.size(), 5u + 2u * THREADS * RECORDS);
    const std::regex first(R"(writer (\d+) record (\d+) first)");
    for (std::size_t i = 5; i < lines.size(); i += 2) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i].message, match, first)) << lines[i].message;
        EXPECT_EQ(lines[i + 1].level, "");
        EXPECT_EQ(lines[i + 1].message,
                  "writer " + match[1].str() + " record " + match[2].str() + " second");
    }
}

TEST_F(LoggerTest, EveryRecordCarriesTheRunId) {
    get_logger()->info("one");
    get_logger()->log_lines(LogLevel::ERROR, "two", {"continued"});
    for (const auto& line : test_support::read_log(log_path())) {
        EXPECT_EQ(line.run, line.level.empty() ? "" : run_id()) << line.message;
    }
    EXPECT_EQ(log_file_path(), log_path());
}

// A game folder the player cannot write still gets a log: in the folder of the player's own that
// start-up names, and the warning says where.
TEST(LoggerSetup, UnopenableFileFallsBackToTheGivenFolder) {
    TempDir base;
    TempDir own;
    std::filesystem::create_directories(base / LOG_FILE_NAME);  // a folder where the file goes
    CapturedStdout out;
    setup_logging(base.path(), own / "state" / "vireth");
    get_logger()->info("kept");
    const std::filesystem::path fallback = own / "state" / "vireth" / LOG_FILE_NAME;
    EXPECT_EQ(log_file_path(), fallback);
    EXPECT_THAT(out.text(), ::testing::StartsWith("Warning: Could not create log file: "));
    EXPECT_THAT(out.text(), HasSubstr("\nWriting the log to " + fallback.string() + " instead\n"));
    EXPECT_THAT(log_messages(fallback), ::testing::Contains("INFO kept"));
    stop_logging();
    EXPECT_EQ(log_file_path(), std::filesystem::path());
}

// The game folder may be writable by others: a log planted there as a link, a second name of
// a file elsewhere (a hard link) or a FIFO is never written into, never waited on, and the log
// goes to the player's own folder instead.
class PlantedLog : public ::testing::TestWithParam<const char*> {};

TEST_P(PlantedLog, IsNotWrittenAndTheLogGoesToTheGivenFolder) {
    TempDir base;
    TempDir own;
    const std::filesystem::path outside = own / "outside.txt";
    test_support::write_file(outside, "a file outside the game folder");
    const std::filesystem::path planted = base / LOG_FILE_NAME;
    std::error_code error;
    const std::string kind = GetParam();
    if (kind == "link") {
        std::filesystem::create_symlink(outside, planted, error);
    } else if (kind == "hard link") {
        std::filesystem::create_hard_link(outside, planted, error);
    } else {
#ifdef _WIN32
        GTEST_SKIP() << "Windows has no FIFO in its folders";
#else
        if (::mkfifo(planted.c_str(), 0600) != 0) {
            error = std::error_code(errno, std::generic_category());
        }
#endif
    }
    if (error) {
        GTEST_SKIP() << "this system makes no " << kind << ": " << error.message();
    }
    CapturedStdout out;
    setup_logging(base.path(), own / "state" / "vireth");
    get_logger()->info("kept");
    stop_logging();
    EXPECT_EQ(test_support::read_file(outside), "a file outside the game folder");
    EXPECT_THAT(out.text(), ::testing::StartsWith("Warning: Could not create log file: "));
    EXPECT_THAT(log_messages(own / "state" / "vireth" / LOG_FILE_NAME),
                ::testing::Contains("INFO kept"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedLog, ::testing::Values("link", "hard link", "FIFO"),
                         [](const auto& planted_kind) {
                             std::string name = planted_kind.param;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(LoggerSetup, UnopenableFileWarnsAndEveryCallStillSucceeds) {
    TempDir base;
    std::filesystem::create_directories(base / LOG_FILE_NAME);  // a folder where the file goes
    CapturedStdout out;
    auto logger = setup_logging(base.path());
    logger->info("goes nowhere");
    log_exception("nothing", std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_THAT(out.text(), ::testing::StartsWith("Warning: Could not create log file: "));
    EXPECT_TRUE(std::filesystem::is_directory(base / LOG_FILE_NAME));
    stop_logging();
}

TEST(LoggerSetup, LoggerBeforeSetupDiscardsAndIsTheSameObject) {
    auto early = get_logger();
    early->info("early call");
    TempDir base;
    EXPECT_EQ(setup_logging(base.path()), early);
    early->debug("written at every level");
    EXPECT_THAT(log_messages(base / LOG_FILE_NAME),
                ::testing::Contains("DEBUG written at every level"))
        << "records before setup went nowhere, every level after it is written";
    stop_logging();
}

TEST(FormatThousands, GroupsByThree) {
    EXPECT_EQ(format_thousands(0), "0");
    EXPECT_EQ(format_thousands(999), "999");
    EXPECT_EQ(format_thousands(1000), "1,000");
    EXPECT_EQ(format_thousands(1048576), "1,048,576");
    EXPECT_EQ(format_thousands(-1234567), "-1,234,567");
    EXPECT_EQ(format_thousands(INT64_MIN), "-9,223,372,036,854,775,808");
}

}  // namespace
}  // namespace vireth
