#include "engine/transfer/downloader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "engine/transfer/archive_length.h"
#include "engine/transfer/kept_download.h"
#include "engine/transfer/piece_download.h"
#include "engine/transfer/resume_record.h"
#include "engine/transfer/sha256_hasher.h"
#include "support/file_system_faults.h"
#include "support/generated_bytes.h"
#include "support/https_test_server.h"
#include "support/log_reader.h"
#include "support/matches_regex.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/unused_port.h"

namespace vireth {
namespace {

using test_support::HttpsTestServer;
using test_support::log_messages;
using test_support::pattern_bytes;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using Progress = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Registered while the program's static objects are set up, so that the environment is started
// before the first test. GoogleTest takes ownership and deletes it, so nothing here may.
const auto* const SERVER_ENVIRONMENT =
    ::testing::AddGlobalTestEnvironment(new test_support::HttpsTestServerEnvironment);

// What a test may change about a download, with the downloader's own defaults for the rest. The
// setters return the object itself, so Options().with_timeout(1) can be passed straight to
// download(), which takes a copy.
struct Options {
    std::int64_t chunk_size = DEFAULT_CHUNK_SIZE;
    int timeout = DEFAULT_TIMEOUT_SECONDS;
    std::string expected_sha256;
    StopToken stop;

    // The comma operator assigns first and then yields *this as the returned reference.
    Options& with_chunk_size(std::int64_t value) { return chunk_size = value, *this; }
    Options& with_timeout(int value) { return timeout = value, *this; }
    Options& with_sha256(std::string value) { return expected_sha256 = std::move(value), *this; }
    Options& with_stop(StopToken value) { return stop = std::move(value), *this; }
};

// Gives each test an empty folder with the log at its top and the archive one level below. Tests
// that lock the archive's folder or mount a small disk over it therefore leave the log writable.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_logging(_base.path());
        std::filesystem::create_directories(dest().parent_path());
    }
    // Runs before the members are destroyed, so logging ends before its folder is removed.
    void TearDown() override { stop_logging(); }

    static std::string url(std::string_view path) { return HttpsTestServer::get().url(path); }
    std::filesystem::path dest() const { return _base / "downloads" / "archive.zip"; }
    // Asks the downloader itself for the temporary's name, so the tests follow when the naming
    // changes.
    std::filesystem::path partial() const { return partial_download_path(dest()); }

    // Not even a dangling link is at `path`.
    static bool nothing_at(const std::filesystem::path& path) {
        // symlink_status looks at the link itself. exists() would follow it and report a dangling
        // link as nothing.
        return std::filesystem::symlink_status(path).type() ==
               std::filesystem::file_type::not_found;
    }

    // Passes the options on and records each progress call. As a member it hides the free function
    // of the same name, which is why tests write vireth::download for that one.
    bool download(const std::string& address, Options options = {}) {
        return download_file(
            address, dest(),
            [this](std::int64_t current, std::int64_t total) {
                _progress.emplace_back(current, total);
            },
            options.chunk_size, options.timeout, options.expected_sha256, options.stop);
    }

    // The log after its header, without the record of how much a failed download received and
    // how long it took, whose figures vary (FailureClasses looks at it).
    std::vector<std::string> log_body() const {
        auto messages = log_messages(_base / LOG_FILE_NAME);
        std::vector<std::string> body;
        // The header takes up five lines. The log must hold at least those, or the start would lie
        // beyond the end.
        for (auto line = messages.begin() + 5; line != messages.end(); ++line) {
            if (!line->starts_with("ERROR Received ")) {
                body.push_back(*line);
            }
        }
        return body;
    }

    std::vector<std::string> start_lines(const std::string& address) const {
        return {"INFO Downloading: " + address, "INFO Destination: " + path_to_utf8(dest())};
    }

    // The whole log of a download that failed with `error` before the body began.
    std::vector<std::string> failed_before_body(const std::string& address,
                                                const std::string& error) const {
        // Four lines and no "Download size" among them: comparing the whole log with this also
        // proves that the body was not begun.
        auto lines = start_lines(address);
        lines.push_back("ERROR Download failed: " + address);
        lines.push_back("ERROR Error: " + error);
        return lines;
    }

    // Warnings are included, so an ElementsAre or IsEmpty on the result also rules out an
    // unexpected warning.
    std::vector<std::string> error_lines() const {
        std::vector<std::string> errors;
        for (const auto& line : log_body()) {
            if (line.starts_with("ERROR ") || line.starts_with("WARNING ")) {
                errors.push_back(line);
            }
        }
        return errors;
    }

    // The counts must rise with each call, by no more than one chunk, beside an unchanging total.
    // The first call is measured from 0, so this fits only downloads that start at the first byte.
    void expect_pieces_within(std::int64_t chunk_size, std::int64_t total) const {
        std::int64_t previous = 0;
        for (const auto& [current, announced] : _progress) {
            EXPECT_GT(current - previous, 0);
            EXPECT_LE(current - previous, chunk_size);
            EXPECT_EQ(announced, total);
            previous = current;
        }
    }

    TempDir _base;
    Progress _progress;
};

TEST_F(DownloadTest, StoresBodyInPiecesAndLogsEachStep) {
    const std::string address = url("/_test/bytes/50000");
    ASSERT_TRUE(download(address));
    EXPECT_EQ(read_file(dest()), pattern_bytes(50000));
    ASSERT_FALSE(_progress.empty());
    EXPECT_EQ(_progress.back(), std::make_pair(std::int64_t{50000}, std::int64_t{50000}));
    // 50,000 bytes in pieces of at most 8192 need seven calls or more. The size in the log counts
    // 1,048,576 bytes as one MB: 50,000 / 1,048,576 is 0.048, shown as 0.05.
    expect_pieces_within(8192, 50000);
    auto expected = start_lines(address);
    expected.push_back("INFO Download size: 50,000 bytes (0.05 MB)");
    expected.push_back("INFO Download complete: " + path_to_utf8(dest()) + " (50,000 bytes)");
    EXPECT_EQ(log_body(), expected);
}

TEST_F(DownloadTest, SmallChunkSizeGivesOneProgressCallPerPiece) {
    ASSERT_TRUE(download(url("/_test/bytes/20000"), Options().with_chunk_size(1000)));
    // 20 is the least for 20,000 bytes in pieces of 1000. The network may deliver less than a full
    // piece at a time, so more calls are allowed.
    EXPECT_GE(_progress.size(), 20u);
    expect_pieces_within(1000, 20000);
    EXPECT_EQ(_progress.back().first, 20000);
}

TEST_F(DownloadTest, MebibyteShowsWithSeparatorsAndTwoDecimals) {
    ASSERT_TRUE(download(url("/_test/bytes/1048576")));
    EXPECT_THAT(log_body(), Contains("INFO Download size: 1,048,576 bytes (1.00 MB)"));
}

TEST_F(DownloadTest, WithoutContentLengthTheTotalIsZero) {
    ASSERT_TRUE(download(url("/_test/chunked/30000")));
    EXPECT_EQ(read_file(dest()), pattern_bytes(30000));
    EXPECT_THAT(log_body(), Contains("INFO Download size: 0 bytes (0.00 MB)"));
    // An unknown length is told as a total of 0, in the log as in the progress calls, and no size
    // mismatch follows from it.
    expect_pieces_within(8192, 0);
    EXPECT_THAT(error_lines(), IsEmpty());
}

// The system's answer about free space, played by a test for as long as it lives.
class FreeSpaceStandIn {
public:
    explicit FreeSpaceStandIn(FreeSpaceProbe probe) { set_free_space_probe(std::move(probe)); }
    ~FreeSpaceStandIn() { set_free_space_probe({}); }
    // Copies are forbidden because the first one destroyed would take the probe away while the
    // other still counts on it.
    FreeSpaceStandIn(const FreeSpaceStandIn&) = delete;
    FreeSpaceStandIn& operator=(const FreeSpaceStandIn&) = delete;
};

// A body without announced length that never ends stops before the volume's reserve is
// touched; the free space is played, so no real disk fills up.
TEST_F(DownloadTest, EndlessBodyStopsBeforeTheFreeSpaceReserve) {
    write_file(dest(), "the old file");
    int questions = 0;
    const FreeSpaceStandIn free_space([&](const std::filesystem::path& folder) {
        EXPECT_EQ(folder, dest().parent_path());
        // Plenty at first; once the body is under way, only 1 MiB beyond the reserve is left.
        return ++questions <= 2 ? std::uintmax_t{1} << 40 : FREE_SPACE_RESERVE + (1 << 20);
    });
    const std::string address = url("/_test/endless");
    EXPECT_FALSE(download(address));
    // Two answers of 2^40 bytes let the body run. The third ends it although it still lies 1 MiB
    // above the reserve: the check looks ahead at what going on would use.
    EXPECT_EQ(questions, 3);
    EXPECT_FALSE(_progress.empty());
    EXPECT_EQ(read_file(dest()), "the old file");
    EXPECT_TRUE(nothing_at(partial()));
    EXPECT_THAT(error_lines(),
                ElementsAre("ERROR Download failed: " + address,
                            "ERROR Error: File write error: the server announced no length, and "
                            "going on would leave less than 512 MiB free: " +
                                path_to_utf8(dest().parent_path())));
}

TEST_F(DownloadTest, EmptyBodyStoresAnEmptyFileWithoutProgress) {
    write_file(dest(), "an older file");
    ASSERT_TRUE(download(url("/_test/empty")));
    EXPECT_TRUE(std::filesystem::exists(dest()));
    EXPECT_EQ(std::filesystem::file_size(dest()), 0u);
    // Progress is told per piece, and an empty body has none; the old content is gone all the
    // same.
    EXPECT_THAT(_progress, IsEmpty());
}

TEST_F(DownloadTest, ExistingFileIsReplaced) {
    // Longer than the new file, so that bytes left over from it would show behind the ten new
    // ones.
    write_file(dest(), std::string(100000, 'x'));
    ASSERT_TRUE(download(url("/_test/bytes/10")));
    EXPECT_EQ(read_file(dest()), pattern_bytes(10));
}

TEST_F(DownloadTest, RequestCarriesTheInstallerUserAgent) {
    // This address answers with the request's own headers as its body, so the stored file shows
    // what was sent.
    ASSERT_TRUE(download(url("/_test/headers")));
    EXPECT_THAT(read_file(dest()), HasSubstr("User-Agent: Vireth-Installer/1.0"));
}

TEST_F(DownloadTest, RedirectIsFollowed) {
    ASSERT_TRUE(download(url("/_test/redirect?to=/_test/bytes/777")));
    EXPECT_EQ(read_file(dest()), pattern_bytes(777));
    // The size logged is that of the redirect's target, so the redirect's own answer is neither
    // stored nor counted.
    EXPECT_THAT(log_body(), Contains("INFO Download size: 777 bytes (0.00 MB)"));
}

class ErrorStatusTest : public DownloadTest, public ::testing::WithParamInterface<int> {};

// After an interim answer the test server closes the connection without TLS's closing
// message: over Schannel, the Windows build's TLS, that is a receive failure before the final
// answer; over OpenSSL libcurl ends with the interim status.
std::string error_for_status(int status) {
#ifdef _WIN32
    if (status < 200) {
        return "Connection error: Failure when receiving data from the peer";
    }
#endif
    return "HTTP error: " + std::to_string(status);
}

TEST_P(ErrorStatusTest, LeavesTheDestinationUntouched) {
    const std::string address = url("/_test/status/" + std::to_string(GetParam()));
    EXPECT_FALSE(download(address));
    EXPECT_FALSE(std::filesystem::exists(dest()));
    EXPECT_EQ(log_body(), failed_before_body(address, error_for_status(GetParam())));

    write_file(dest(), "keep me");
    EXPECT_FALSE(download(address));
    EXPECT_EQ(read_file(dest()), "keep me");
    EXPECT_THAT(_progress, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(ClientAndServerErrors, ErrorStatusTest, ::testing::Values(404, 500));

// Only a 200 is the file: an interim answer with nothing after it, an answer without content,
// a partial answer nobody asked for, a redirect without a Location and a status beyond HTTP's
// range all end the exchange without one.
INSTANTIATE_TEST_SUITE_P(FinalAnswersWithoutTheFile, ErrorStatusTest,
                         ::testing::Values(100, 103, 204, 205, 206, 302, 304, 799));

TEST_F(DownloadTest, DigestInUpperCaseMatches) {
    std::string digest = sha256_hex(pattern_bytes(4096));
    // std::toupper is undefined for negative values other than EOF, so each character goes in as
    // unsigned char.
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    ASSERT_TRUE(download(url("/_test/bytes/4096"), Options().with_sha256(digest)));
    EXPECT_EQ(read_file(dest()), pattern_bytes(4096));
}

TEST_F(DownloadTest, DigestMismatchStoresNothing) {
    const std::string wrong(64, 'a');
    const std::string address = url("/_test/bytes/4096");
    EXPECT_FALSE(download(address, Options().with_sha256(wrong)));
    EXPECT_TRUE(nothing_at(dest()));
    EXPECT_TRUE(nothing_at(partial()));
    const auto body = log_body();
    // Two start lines, the size, the completion and two error lines. The digest is judged after
    // the last byte, so the log tells of a complete download before it tells of the failure.
    ASSERT_EQ(body.size(), 6u);
    EXPECT_EQ(body[3], "INFO Download complete: " + path_to_utf8(dest()) + " (4,096 bytes)");
    EXPECT_EQ(body[4], "ERROR Download failed: " + address);
    EXPECT_EQ(body[5], "ERROR Error: SHA-256 mismatch: expected " + wrong + ", got " +
                           sha256_hex(pattern_bytes(4096)));
}

// Over HTTP/1.1 the announced length is where the response ends: libcurl reads no further and
// reports success, and the surplus behind it, part of no response, is never read. So nothing
// beyond the announced length can reach the file.
TEST_F(DownloadTest, LongerBodyThanAnnouncedStopsAtTheAnnouncedLength) {
    ASSERT_TRUE(download(url("/_test/long/5000")));
    EXPECT_EQ(read_file(dest()), pattern_bytes(5000));
}

// A chunked body that also announces a length reaches the transfer whole; its first byte
// beyond the announced length ends the download.
TEST_F(DownloadTest, LongerChunkedBodyThanAnnouncedFails) {
    write_file(dest(), "the old file");
    const std::string address = url("/_test/announced-chunked/6000?announce=3000");
    EXPECT_FALSE(download(address));
    EXPECT_EQ(read_file(dest()), "the old file");
    EXPECT_TRUE(nothing_at(partial()));
    // The surplus is refused before it is reported, so progress does not pass the announced total.
    for (const auto& [current, total] : _progress) {
        EXPECT_LE(current, 3000);
    }
    EXPECT_THAT(error_lines(),
                ElementsAre("ERROR Download failed: " + address,
                            "ERROR Error: Content error: the server sent more than the "
                            "announced 3000 bytes"));
}

// libcurl takes a chunked body that ends short of an announced length for complete.
TEST_F(DownloadTest, ShorterChunkedBodyThanAnnouncedFails) {
    write_file(dest(), "the old file");
    const std::string address = url("/_test/announced-chunked/3000");
    EXPECT_FALSE(download(address));
    EXPECT_EQ(read_file(dest()), "the old file");
    EXPECT_TRUE(nothing_at(partial()));
    EXPECT_THAT(error_lines(),
                ElementsAre("WARNING Size mismatch: expected 6000, got 3000",
                            "ERROR Download failed: " + address,
                            "ERROR Error: Content error: the server sent 3000 of the "
                            "announced 6000 bytes"));
    EXPECT_EQ(_progress.back(), std::make_pair(std::int64_t{3000}, std::int64_t{6000}));
}

// How libcurl describes a connection that the server closed before the body was complete. The
// test server closes without TLS's closing message; Schannel, the Windows build's TLS, calls
// that a receive failure, where OpenSSL sees the connection's end.
#ifdef _WIN32
constexpr const char* CLOSED_EARLY_DESCRIPTION_OF_50000_MISSING =
    "Failure when receiving data from the peer";
#else
constexpr const char* CLOSED_EARLY_DESCRIPTION_OF_50000_MISSING =
    "transfer closed with 50000 bytes remaining to read";
#endif

TEST_F(DownloadTest, ShortBodyFailsAndStoresNothing) {
    const std::string address = url("/_test/short/100000");
    EXPECT_FALSE(download(address));
    EXPECT_TRUE(nothing_at(dest()));
    EXPECT_TRUE(nothing_at(partial()));
    EXPECT_THAT(error_lines(),
                ElementsAre("ERROR Download failed: " + address,
                            "ERROR Error: Connection error: the transfer broke off after "
                            "50,000 of 100,000 bytes (" +
                                std::string(CLOSED_EARLY_DESCRIPTION_OF_50000_MISSING) + ")"));
}

TEST_F(DownloadTest, RedirectLoopEndsAsAFailure) {
    const std::string address = url("/_test/redirect-loop");
    EXPECT_FALSE(download(address));
    EXPECT_FALSE(std::filesystem::exists(dest()));
    EXPECT_EQ(log_body(),
              failed_before_body(address, "Server error: Maximum (10) redirects followed"));
}

// Silence before the headers has a message of its own, while silence in the body, in the next
// test, is told as a broken connection.
TEST_F(DownloadTest, StallBeforeTheResponseIsAConnectionTimeout) {
    const std::string address = url("/_test/stall-headers");
    EXPECT_FALSE(download(address, Options().with_timeout(1)));
    EXPECT_FALSE(std::filesystem::exists(dest()));
    EXPECT_EQ(log_body(), failed_before_body(address, "Connection timeout after 1s"));
}

// The time-out is the longest silence of the server, so a stall ends the transfer one
// time-out after the last byte, not after an average speed has fallen low enough.
TEST_F(DownloadTest, StallInTheBodyIsAConnectionErrorAfterOneTimeOut) {
    const std::string address = url("/_test/stall-body/100000");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(download(address, Options().with_timeout(2)));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_GE(elapsed, std::chrono::seconds(2));
    // The stall begins only after connecting and after the first bytes; 1.5 s beyond the time-out
    // are allowed for that.
    EXPECT_LT(elapsed, std::chrono::milliseconds(3500));
    EXPECT_TRUE(nothing_at(dest()));
    EXPECT_THAT(error_lines(),
                ElementsAre("ERROR Download failed: " + address,
                            StartsWith("ERROR Error: Connection error: no data for 2 s after ")));
}

TEST_F(DownloadTest, SlowDripWithinTheTimeOutSucceeds) {
    // Eight bytes at 0.3 s intervals take more than 2 s in all (7 * 0.3 = 2.1), so the time-out
    // cannot be a limit on the whole transfer.
    ASSERT_TRUE(download(url("/_test/drip/8?interval=0.3"), Options().with_timeout(2)));
    EXPECT_EQ(read_file(dest()), pattern_bytes(8));
    EXPECT_EQ(_progress.back(), std::make_pair(std::int64_t{8}, std::int64_t{8}));
}

// A byte every 1.5 s averages far below one byte per second over a 2 s window, yet the server
// is never silent for 2 s.
TEST_F(DownloadTest, ByteEveryOneAndAHalfSecondsWithTwoSecondTimeOutSucceeds) {
    ASSERT_TRUE(download(url("/_test/drip/4?interval=1.5"), Options().with_timeout(2)));
    EXPECT_EQ(read_file(dest()), pattern_bytes(4));
}

TEST_F(DownloadTest, LinkAtTheDestinationIsReplacedNotWrittenThrough) {
    write_file(_base / "outside.txt", "precious");
    std::error_code link_error;
    std::filesystem::create_symlink(_base / "outside.txt", dest(), link_error);
    if (link_error) {
        GTEST_SKIP() << "this system makes no links: " << link_error.message();
    }
    ASSERT_TRUE(download(url("/_test/bytes/1000")));
    EXPECT_EQ(read_file(_base / "outside.txt"), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(dest())));
    EXPECT_EQ(read_file(dest()), pattern_bytes(1000));
}

// A link planted at the temporary's name, where the elevated installer writes in a folder that
// ordinary users can write, is removed as a link and never written through.
TEST_F(DownloadTest, LinkAtTheTemporaryNameIsReplacedNotWrittenThrough) {
    write_file(_base / "outside.txt", "precious");
    std::error_code link_error;
    std::filesystem::create_symlink(_base / "outside.txt", partial(), link_error);
    if (link_error) {
        GTEST_SKIP() << "this system makes no links: " << link_error.message();
    }
    ASSERT_TRUE(download(url("/_test/bytes/1000")));
    EXPECT_EQ(read_file(_base / "outside.txt"), "precious");
    EXPECT_EQ(read_file(dest()), pattern_bytes(1000));
    EXPECT_TRUE(nothing_at(partial()));
}

// How a download ends without success; the stops are requested from outside, as a closing
// window or Ctrl-C does.
enum class StopAt { NEVER, FIRST_PIECE, TEMPORARY_CREATED };

// One way to end without success. A case either names a moment to stop or provokes a fault, and
// last_line_start holds only the part of the last log line that does not vary.
struct FailedDownloadCase {
    const char* label;
    const char* path;
    StopAt stop_at;
    int timeout;
    bool wrong_digest;
    const char* last_line_start;
};

// Failure messages name the case rather than show its bytes.
void PrintTo(const FailedDownloadCase& c, std::ostream* out) {
    *out << c.label;
}

class FailedDownloadTest : public DownloadTest,
                           public ::testing::WithParamInterface<FailedDownloadCase> {
protected:
    // Stops once the temporary exists, so once the headers were taken in and before any byte
    // of the body; if it never appears the stop comes all the same, after a while.
    std::thread stop_when_the_temporary_exists(StopSource& source) const {
        // At most 1000 waits of 10 ms, so about 10 s. The thread keeps a reference to the source
        // and reads the fixture, so it must be joined before either goes away.
        return std::thread([this, &source] {
            for (int i = 0; i < 1000 && !std::filesystem::exists(partial()); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            source.request_stop();
        });
    }
};

TEST_P(FailedDownloadTest, LeavesTheOldFileAsItWasAndNoTemporary) {
    const FailedDownloadCase& c = GetParam();
    const std::string old_file = "the archive that was here before\n" + pattern_bytes(70000);
    write_file(dest(), old_file);
    StopSource source;
    std::thread stopper;
    // The thread has to start before download_file, which does not return until the download has
    // ended.
    if (c.stop_at == StopAt::TEMPORARY_CREATED) {
        stopper = stop_when_the_temporary_exists(source);
    }
    const std::string address = url(c.path);
    const bool result = download_file(
        address, dest(),
        [&](std::int64_t, std::int64_t) {
            if (c.stop_at == StopAt::FIRST_PIECE) {
                source.request_stop();
            }
        },
        DEFAULT_CHUNK_SIZE, c.timeout, c.wrong_digest ? std::string(64, 'a') : std::string(),
        source.get_token());
    // Joined before the checks: a std::thread destroyed while joinable ends the whole program.
    if (stopper.joinable()) {
        stopper.join();
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(read_file(dest()), old_file);
    EXPECT_TRUE(nothing_at(partial()));
    EXPECT_THAT(log_body().back(), StartsWith(c.last_line_start));
}

// The first stop comes while the server sends nothing (sent=0), the second with almost all of
// 10,000,000 bytes still to come, so neither download can finish before it notices the stop.
INSTANTIATE_TEST_SUITE_P(
    StopsAndFailures, FailedDownloadTest,
    ::testing::Values(
        FailedDownloadCase{"StopBeforeTheFirstByte", "/_test/stall-body/100000?sent=0",
                           StopAt::TEMPORARY_CREATED, DEFAULT_TIMEOUT_SECONDS, false,
                           "INFO Download cancelled: "},
        FailedDownloadCase{"StopInTheBody", "/_test/bytes/10000000", StopAt::FIRST_PIECE,
                           DEFAULT_TIMEOUT_SECONDS, false, "INFO Download cancelled: "},
        FailedDownloadCase{"NotFound", "/_test/status/404", StopAt::NEVER, DEFAULT_TIMEOUT_SECONDS,
                           false, "ERROR Error: HTTP error: 404"},
        FailedDownloadCase{"DigestMismatch", "/_test/bytes/4096", StopAt::NEVER,
                           DEFAULT_TIMEOUT_SECONDS, true, "ERROR Error: SHA-256 mismatch: "},
        FailedDownloadCase{"CutBody", "/_test/short/100000", StopAt::NEVER, DEFAULT_TIMEOUT_SECONDS,
                           false, "ERROR Error: Connection error: the transfer broke off after "},
        FailedDownloadCase{"TimeOut", "/_test/stall-body/100000", StopAt::NEVER, 1, false,
                           "ERROR Error: Connection error: no data for 1 s after "}),
    [](const auto& test) { return std::string(test.param.label); });

// Each way a download fails is told as its class, with what the player reads and, in the log,
// how much arrived and how long it took.
struct FailureClassCase {
    const char* label;
    const char* path;
    int timeout;
    DownloadFailure failure;
    const char* error_start;
    const char* reason_start;
};

class FailureClasses : public DownloadTest,
                       public ::testing::WithParamInterface<FailureClassCase> {};

#ifndef _WIN32
// A proxy that answers every request with 407, as a school's proxy answers a program that
// brings no login: one connection at a time, on a port of its own on 127.0.0.1.
class LoginProxy {
public:
    LoginProxy() {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (_listener < 0 ||
            ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(_listener, 4) != 0 ||
            ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("the login proxy could not listen");
        }
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { serve(); });
    }
    ~LoginProxy() {
        ::shutdown(_listener, SHUT_RDWR);
        ::close(_listener);
        _thread.join();
    }
    LoginProxy(const LoginProxy&) = delete;
    LoginProxy& operator=(const LoginProxy&) = delete;

    int port() const { return _port; }
    int answered() const { return _answered; }

private:
    void serve() {
        for (;;) {
            const int client = ::accept(_listener, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t count = ::read(client, buffer, sizeof buffer);
                if (count <= 0) {
                    break;
                }
                request.append(buffer, static_cast<std::size_t>(count));
            }
            const std::string answer =
                "HTTP/1.1 407 Proxy Authentication Required\r\n"
                "Proxy-Authenticate: Basic realm=\"school\"\r\nContent-Length: 0\r\n\r\n";
            // Counted before the answer leaves: the download may read the count the moment
            // the answer reaches it.
            ++_answered;
            (void)::write(client, answer.data(), answer.size());
            ::close(client);
        }
    }

    int _listener = -1;
    int _port = 0;
    std::atomic<int> _answered{0};
    std::thread _thread;
};

// A proxy that wants a login is named as such, to the log (without the login the address may
// carry) and to the player, and is not asked again: another try brings no login.
TEST_F(DownloadTest, AProxyThatAsksForALoginIsNamedAndNotAskedAgain) {
    LoginProxy proxy;
    const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
    const test_support::ScopedEnvironment via_proxy(
        "https_proxy", "http://pupil:secret@127.0.0.1:" + std::to_string(proxy.port()));
    DownloadRequest request;
    request.url = url("/_test/bytes/100");
    request.destination = dest();
    request.attempts = 3;
    const DownloadOutcome outcome = vireth::download(request);
    EXPECT_EQ(outcome.failure, DownloadFailure::PROXY_LOGIN);
    EXPECT_EQ(outcome.tries, 1);
    EXPECT_EQ(proxy.answered(), 1);
    EXPECT_EQ(outcome.error, "Proxy error: the proxy " + address +
                                 " asks for a login (407 Proxy Authentication Required)");
    EXPECT_THAT(player_reason(outcome), StartsWith("the network's proxy server asks for a login"));
    const auto logged = log_messages(_base / LOG_FILE_NAME);
    EXPECT_THAT(logged, Contains("INFO Proxy: " + address));
    for (const std::string& line : logged) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
}
#endif

TEST_P(FailureClasses, NameTheirClassForTheLogAndThePlayer) {
    const FailureClassCase& c = GetParam();
    DownloadRequest request;
    request.url = url(c.path);
    request.destination = dest();
    request.timeout_seconds = c.timeout;
    const DownloadOutcome outcome = vireth::download(request);
    EXPECT_EQ(outcome.failure, c.failure);
    EXPECT_THAT(outcome.error, StartsWith(c.error_start));
    EXPECT_THAT(player_reason(outcome), StartsWith(c.reason_start));
    EXPECT_THAT(log_messages(_base / LOG_FILE_NAME),
                Contains(test_support::MatchesRegex("ERROR Received [0-9,]+( of [0-9,]+)? bytes in "
                                                    "[0-9]+\\.[0-9] s")));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailureClasses,
    ::testing::Values(
        FailureClassCase{"CutBody", "/_test/short/100000", 30, DownloadFailure::CONNECTION,
                         "Connection error: the transfer broke off after 50,000 of 100,000 bytes",
                         "the connection to the download server failed"},
        FailureClassCase{"Reset", "/_test/reset", 30, DownloadFailure::CONNECTION,
                         "Connection error: ", "the connection to the download server failed"},
        FailureClassCase{"Stall", "/_test/stall-body/100000", 1, DownloadFailure::CONNECTION,
                         "Connection error: no data for 1 s after ",
                         "the connection to the download server failed"},
        FailureClassCase{"Status", "/_test/status/503", 30, DownloadFailure::SERVER,
                         "HTTP error: 503", "the download server answered 503 instead of the file"},
        FailureClassCase{"SizeMismatch", "/_test/announced-chunked/3000", 30,
                         DownloadFailure::CONTENT,
                         "Content error: the server sent 3000 of the "
                         "announced 6000 bytes",
                         "the download arrived damaged or incomplete"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(DownloadTest, AnUntrustedCertificateNamesTheAuthoritiesInUse) {
    // Built by hand because the bool from the fixture's download() would not carry the class and
    // the texts checked here.
    DownloadRequest request;
    request.url = HttpsTestServer::get().untrusted_url("/_test/bytes/10");
    request.destination = dest();
    const DownloadOutcome outcome = vireth::download(request);
    EXPECT_EQ(outcome.failure, DownloadFailure::CERTIFICATE);
    EXPECT_THAT(outcome.error, HasSubstr(HttpsTestServer::get().ca_file().string()));
    EXPECT_THAT(player_reason(outcome),
                StartsWith("the download server's certificate is not trusted"));
}

TEST_F(DownloadTest, ResetBeforeTheResponseIsAConnectionError) {
    const std::string address = url("/_test/reset");
    EXPECT_FALSE(download(address));
    EXPECT_FALSE(std::filesystem::exists(dest()));
    EXPECT_THAT(log_body().back(), StartsWith("ERROR Error: Connection error: "));
}

TEST_F(DownloadTest, ResetInTheBodyIsABrokenTransfer) {
    const std::string address = url("/_test/reset-body/200000");
    EXPECT_FALSE(download(address));
    EXPECT_TRUE(nothing_at(dest()));
    EXPECT_TRUE(nothing_at(partial()));
    EXPECT_THAT(log_body().back(),
                StartsWith("ERROR Error: Connection error: the transfer broke off after "));
}

TEST_F(DownloadTest, RefusedConnectionIsAConnectionError) {
    const std::string target =
        "https://127.0.0.1:" + std::to_string(test_support::unused_local_port()) + "/file.zip";
    EXPECT_FALSE(download(target));
    EXPECT_THAT(log_body().back(), AllOf(StartsWith("ERROR Error: Connection error: "),
                                         HasSubstr("Couldn't connect to server")));
}

struct CertificateCase {
    const char* label;
    // A pointer to the method instead of a finished address: the cases are put together before the
    // server has started, and the address is asked for inside the test.
    std::string (HttpsTestServer::*address)(std::string_view) const;
    const char* description;
};

class CertificateTest : public DownloadTest,
                        public ::testing::WithParamInterface<CertificateCase> {};

TEST_P(CertificateTest, RefusesTheServer) {
    const CertificateCase& c = GetParam();
    // The brackets around the .* expression are needed because a call binds more tightly than .*
    // does.
    const std::string address = (HttpsTestServer::get().*c.address)("/_test/bytes/10");
    EXPECT_FALSE(download(address));
    EXPECT_FALSE(std::filesystem::exists(dest()));
    EXPECT_EQ(log_body(),
              failed_before_body(address, std::string("Certificate error: ") + c.description +
                                              " (trusted: the authorities in SSL_CERT_FILE (" +
                                              HttpsTestServer::get().ca_file().string() + "))"));
}

// libcurl's own words, which depend on the TLS library it was built with: Schannel on Windows,
// OpenSSL elsewhere.
const CertificateCase CERTIFICATE_CASES[] = {
#ifdef _WIN32
    {"UntrustedAuthority", &HttpsTestServer::untrusted_url,
     "schannel: CertGetCertificateChain trust error CERT_TRUST_IS_PARTIAL_CHAIN"},
    {"OtherHostName", &HttpsTestServer::wrong_host_url,
     "schannel: CertGetNameString() failed to match connection hostname (localhost) against "
     "server certificate names"},
#else
    {"UntrustedAuthority", &HttpsTestServer::untrusted_url,
     "SSL certificate problem: unable to get local issuer certificate"},
    {"OtherHostName", &HttpsTestServer::wrong_host_url,
     "SSL: no alternative certificate subject name matches target host name '127.0.0.1'"},
#endif
};

INSTANTIATE_TEST_SUITE_P(UntrustedOrForeign, CertificateTest,
                         ::testing::ValuesIn(CERTIFICATE_CASES),
                         [](const auto& test) { return std::string(test.param.label); });

TEST_F(DownloadTest, OnlyHttpsIsSpoken) {
    // The port is the one the HTTPS server listens on, so a missing listener cannot be the cause:
    // the scheme alone is refused.
    const std::string address =
        "http://127.0.0.1:" + std::to_string(HttpsTestServer::get().port()) + "/_test/bytes/10";
    EXPECT_FALSE(download(address));
    EXPECT_THAT(log_body().back(), StartsWith("ERROR Error: Address error: Protocol \"http\""));
}

TEST_F(DownloadTest, RedirectToPlainHttpIsRefused) {
    const std::string plain =
        "http://127.0.0.1:" + std::to_string(HttpsTestServer::get().port()) + "/_test/bytes/10";
    // The first address is https and is accepted; the rule is applied again to the place the
    // redirect leads to.
    EXPECT_FALSE(download(url("/_test/redirect?to=" + plain)));
    EXPECT_FALSE(std::filesystem::exists(dest()));
    EXPECT_THAT(log_body().back(), StartsWith("ERROR Error: Address error: Protocol \"http\""));
}

TEST_F(DownloadTest, DestinationThatCannotBeCreatedIsAFileWriteError) {
    if (const std::string why = test_support::WithoutWriteAccess::unavailable_reason();
        !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string address = url("/_test/bytes/10");
    bool result = true;
    {
        test_support::WithoutWriteAccess locked(dest().parent_path());
        result = download(address);
    }
    EXPECT_FALSE(result);
    EXPECT_FALSE(std::filesystem::exists(dest()));
    EXPECT_THAT(error_lines(), ElementsAre("ERROR Download failed: " + address,
                                           "ERROR Error: File write error: Permission denied: " +
                                               path_to_utf8(partial())));
}

// A disk too small for the announced length is named before a byte of the body is read, on a
// real small file system as through the free-space seam, and nothing is left behind.
TEST_F(DownloadTest, ADiskTooSmallIsNamedBeforeTheBody) {
    // Mounting needs rights that not every machine gives, hence the skip below. The disk has 64
    // KiB and the body 1 MiB.
    test_support::SmallTmpfs disk(dest().parent_path(), 64 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.error()
                     << "), so a full disk cannot be staged";
    }
    const std::string address = url("/_test/bytes/1048576");
    EXPECT_FALSE(download(address));
    EXPECT_THAT(error_lines(),
                ElementsAre("ERROR Download failed: " + address,
                            StartsWith("ERROR Error: Not enough disk space: 1.0 MB needed in " +
                                       path_to_utf8(dest().parent_path()) + ", ")));
    EXPECT_THAT(_progress, IsEmpty());
    EXPECT_TRUE(nothing_at(partial()));
    EXPECT_TRUE(nothing_at(resume_record_path(dest())));
}

TEST_F(DownloadTest, ADiskTooSmallForWhatIsStillToComeIsRefusedAtOnce) {
    write_file(dest(), "the old file");
    // 1100 MiB are 1.07 GB, shown as 1.1, and 5,583,457,484 bytes are 5.2 GB, both counted in
    // units of 1024 * 1024 * 1024. The body itself has only ten bytes, so the refusal can come
    // only from the announced length.
    const FreeSpaceStandIn free_space(
        [](const std::filesystem::path&) { return std::uintmax_t{1100} * 1024 * 1024; });
    const std::string address = url("/_test/announced-chunked/10?announce=5583457484");
    EXPECT_FALSE(download(address));
    EXPECT_THAT(error_lines(),
                ElementsAre("ERROR Download failed: " + address,
                            "ERROR Error: Not enough disk space: 5.2 GB needed in " +
                                path_to_utf8(dest().parent_path()) + ", 1.1 GB free"));
    EXPECT_EQ(read_file(dest()), "the old file");
    EXPECT_TRUE(nothing_at(partial()));
}

// A disk that fills although it seemed to have room fails as a disk fault.
TEST_F(DownloadTest, FullDiskIsAFileWriteError) {
    test_support::SmallTmpfs disk(dest().parent_path(), 64 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.error()
                     << "), so a full disk cannot be staged";
    }
    // Claims 1 TiB free, so that the check in advance passes and the write itself meets the full
    // 64 KiB disk.
    const FreeSpaceStandIn free_space(
        [](const std::filesystem::path&) { return std::uintmax_t{1} << 40; });
    const std::string address = url("/_test/bytes/1048576");
    EXPECT_FALSE(download(address));
    EXPECT_THAT(error_lines(),
                ElementsAre("ERROR Download failed: " + address,
                            "ERROR Error: File write error: No space left on device: " +
                                path_to_utf8(partial())));
    EXPECT_TRUE(nothing_at(partial()));
}

TEST_F(DownloadTest, ContentLengthThatIsNoNumberIsUnexpected) {
    EXPECT_FALSE(download(url("/_test/bad-length")));
    const auto body = log_body();
    // Index 2 is the first line after the two start lines, so the fault is told right away; the
    // ASSERT guards the access.
    ASSERT_GE(body.size(), 3u);
    EXPECT_EQ(body[2],
              "ERROR Unexpected download error: content-length is not a whole number: '12 bytes'");
    // An unexpected error has one line of its own instead of the pair used for ordinary failures.
    EXPECT_THAT(body, Not(Contains(StartsWith("ERROR Download failed"))));
}

TEST_F(DownloadTest, FailingProgressCallbackIsUnexpected) {
    // An exception from the caller's callback does not leave download_file: it comes back as
    // false, with its text in the log.
    const bool result = download_file(
        url("/_test/bytes/10"), dest(),
        [](std::int64_t, std::int64_t) { throw std::runtime_error("display went away"); });
    EXPECT_FALSE(result);
    EXPECT_THAT(log_body(), Contains("ERROR Unexpected download error: display went away"));
}

TEST_F(DownloadTest, InvalidChunkSizeIsUnexpected) {
    // Chunks of 0 bytes would never get anywhere, so the value is refused inside the call and told
    // by false and a log line, not by an exception.
    EXPECT_FALSE(download(url("/_test/bytes/10"), Options().with_chunk_size(0)));
    EXPECT_THAT(log_body(),
                Contains("ERROR Unexpected download error: chunk_size must be positive, got 0"));
}

// Which bytes a try asks for, and of which version, is the kept part's and the server's to say.
TEST_F(DownloadTest, ARangeOrAVersionOfItsOwnIsUnexpected) {
    DownloadRequest ranged;
    ranged.range = ByteRange{0, 9};
    DownloadRequest versioned;
    versioned.validator = "\"v1\"";
    for (DownloadRequest request : {ranged, versioned}) {
        request.url = url("/_test/bytes/10");
        request.destination = dest();
        EXPECT_EQ(vireth::download(request).failure, DownloadFailure::UNEXPECTED);
        EXPECT_TRUE(nothing_at(dest()));
    }
    EXPECT_THAT(log_body(), Contains("ERROR Unexpected download error: a whole download takes no "
                                     "range or version of its own")
                                .Times(2));
}

TEST_F(DownloadTest, APieceWithoutItsLastByteIsUnexpected) {
    TransferRequest request;
    request.url = url("/_test/bytes/10");
    request.range = ByteRange{0, std::nullopt};
    std::size_t sunk = 0;
    const PieceFetch fetch =
        fetch_piece(request, [&sunk](const char*, std::size_t size) { sunk += size; });
    EXPECT_EQ(fetch.answer, PieceAnswer::FAILED);
    EXPECT_EQ(fetch.outcome.failure, DownloadFailure::UNEXPECTED);
    EXPECT_EQ(sunk, 0u);
    EXPECT_THAT(log_body(), Contains("ERROR Unexpected error fetching a piece of " + request.url +
                                     ": a piece needs a range that names its last byte"));
}

TEST_F(DownloadTest, StopFromTheProgressPathEndsTheTransfer) {
    StopSource source;
    const std::string address = url("/_test/bytes/10000000");
    const bool result = download_file(
        address, dest(),
        [&](std::int64_t current, std::int64_t total) {
            _progress.emplace_back(current, total);
            source.request_stop();
        },
        DEFAULT_CHUNK_SIZE, DEFAULT_TIMEOUT_SECONDS, {}, source.get_token());
    EXPECT_FALSE(result);
    // The stop is seen before the next piece, although the first call came early in 10,000,000
    // bytes.
    EXPECT_EQ(_progress.size(), 1u);
    EXPECT_THAT(log_body().back(), StartsWith("INFO Download cancelled: " + address + " ("));
}

TEST_F(DownloadTest, StopWhileTheServerIsSilentEndsTheWait) {
    StopSource source;
    std::thread stopper([&] {
        // 300 ms give the request time to reach the server, so that the stop falls into the silent
        // wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        source.request_stop();
    });
    const std::string address = url("/_test/stall-headers");
    EXPECT_FALSE(download(address, Options().with_stop(source.get_token())));
    stopper.join();
    EXPECT_EQ(log_body().back(), "INFO Download cancelled: " + address + " (0 bytes received)");
}

// A download over a network that drops: each fault that may pass is tried again, a try after
// the first asks only for the rest, and the file is the server's file byte for byte, never two
// versions spliced.
std::string version_two(std::string bytes) {
    // Each byte changes, since XOR with a value other than 0 leaves none as it was. The two
    // versions differ at every position, so a single byte of the wrong one shows.
    for (char& c : bytes) {
        c = static_cast<char>(c ^ 0x5A);
    }
    return bytes;
}

constexpr std::int64_t FILE_SIZE = 1000000;

// Downloads a file whose server counts what it has sent and breaks off as the address tells it.
// fetch() collects progress and status texts; served() asks the server for its count.
class RetryTest : public DownloadTest {
protected:
    // A fresh state on the server for each test's ranged file.
    std::string ranged(std::string_view options) {
        static int files = 0;
        // The server keeps its state under this id, so the counter separates the files of one run
        // and the process id separates runs. served() asks about the file of the latest call only.
        _id = "retry-" + std::to_string(++files) + "-" + std::to_string(::getpid());
        return url("/_test/ranged/" + std::to_string(FILE_SIZE) + "?id=" + _id + "&" +
                   std::string(options));
    }
    std::int64_t served() const {
        // Goes to a scratch folder without a progress callback, so the question disturbs neither
        // dest() nor _progress.
        TempDir scratch;
        EXPECT_TRUE(download_file(url("/_test/served?id=" + _id), scratch / "served.txt"));
        return std::stoll(read_file(scratch / "served.txt"));
    }
    DownloadOutcome fetch(const std::string& address, int attempts) {
        DownloadRequest request;
        request.url = address;
        request.destination = dest();
        request.attempts = attempts;
        // Keeps the tests short. The status text still says 1 s, as a wait of 10 ms is rounded up
        // to a whole second there.
        request.first_retry_wait = std::chrono::milliseconds(10);
        request.progress = [this](std::int64_t current, std::int64_t total) {
            _progress.emplace_back(current, total);
        };
        request.status = [this](const std::string& text) { _statuses.push_back(text); };
        request.stop = _stop.get_token();
        return vireth::download(request);
    }

    std::string _id;
    // A wait adds two entries: the text that announces it and an empty one when it ends.
    std::vector<std::string> _statuses;
    StopSource _stop;
};

struct RetryCase {
    const char* label;
    const char* options;
    int tries;            // how many the download needs
    int waits;            // how many of them waited first (a try that got further does not)
    std::int64_t served;  // body bytes the server sent in all
    bool second_version;  // the file changed after the first answer
};

class RetryCases : public RetryTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryCases, EndWithTheServersFileAndOnlyTheBytesInFlightLost) {
    const RetryCase& c = GetParam();
    write_file(dest(), "the old file");
    const DownloadOutcome outcome = fetch(ranged(c.options), 5);
    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_EQ(outcome.tries, c.tries);
    const std::string expected = pattern_bytes(FILE_SIZE);
    EXPECT_EQ(read_file(dest()), c.second_version ? version_two(expected) : expected);
    // Counts the bytes over all tries, so a download that fetched the kept part again would give
    // the right file but the wrong number.
    EXPECT_EQ(served(), c.served);
    EXPECT_TRUE(nothing_at(partial()));
    EXPECT_TRUE(nothing_at(resume_record_path(dest())));
    // Each wait is told, and its end gives the stage's own text back (an empty status).
    EXPECT_EQ(_statuses.size(), static_cast<std::size_t>(2 * c.waits));
    if (!_statuses.empty()) {
        EXPECT_EQ(_statuses.front(), "Connection lost - retrying in 1 s (attempt 2 of 5)");
        EXPECT_EQ(_statuses.back(), "");
    }
    ASSERT_FALSE(_progress.empty());
    EXPECT_EQ(_progress.back(), std::make_pair(FILE_SIZE, FILE_SIZE));
}

// The sums behind the served values: with ranges 3 * 300,000 + 100,000 = 1,000,000, nothing sent
// twice; without ranges two broken answers of 300,000 and a whole one, 1,600,000; with the changed
// file one lost piece of 300,000 and the whole new file, 1,300,000.
INSTANTIATE_TEST_SUITE_P(
    Networks, RetryCases,
    ::testing::Values(
        // Cut every 300,000 bytes: four tries, each continuing at once where the last one
        // stopped.
        RetryCase{"DropsWithRanges", "drop=300000", 4, 0, FILE_SIZE, false},
        // A server without ranges sends the whole file again, which starts the file again: the
        // second try gets no further than the first, and waits.
        RetryCase{"DropsWithoutRanges", "drop=300000&drops=2&ranges=0", 3, 1,
                  300000 * 2 + FILE_SIZE, false},
        // The file changed between two tries: the whole new file, nothing of the old one.
        RetryCase{"FileChangedBetweenTries", "drop=300000&drops=1&change=1", 2, 0,
                  300000 + FILE_SIZE, true}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(RetryTest, ADigestCoversTheWholeFileAcrossResumedTries) {
    DownloadRequest request;
    request.url = ranged("drop=300000");
    request.destination = dest();
    request.attempts = 5;
    request.first_retry_wait = std::chrono::milliseconds(10);
    // The digest can match only if the bytes of the three earlier tries went into it along with
    // those of the fourth.
    request.expected_sha256 = sha256_hex(pattern_bytes(FILE_SIZE));
    EXPECT_TRUE(vireth::download(request).success());
    // A new id, so the server starts breaking off afresh and the download again takes 4 tries.
    request.url = ranged("drop=300000");
    request.expected_sha256 = std::string(64, 'a');
    const DownloadOutcome wrong = vireth::download(request);
    EXPECT_EQ(wrong.failure, DownloadFailure::CONTENT);
    EXPECT_EQ(wrong.tries, 4) << "a wrong digest of the whole file is not tried again";
}

TEST_F(RetryTest, MoreBreaksThanTriesStillEndWithTheFileWhenEachTryGetsFurther) {
    // Ten pieces through a connection that breaks after each, with three tries allowed: each
    // break follows new bytes, so the count starts again and nothing waits.
    const DownloadOutcome outcome = fetch(ranged("drop=100000"), 3);
    ASSERT_TRUE(outcome.success()) << outcome.error;
    // 1,000,000 / 100,000 = 10 tries with only 3 allowed. The limit counts tries in a row without
    // new bytes, so each of the nine breaks counts as attempt 1 of 3.
    EXPECT_EQ(outcome.tries, 10);
    EXPECT_EQ(read_file(dest()), pattern_bytes(FILE_SIZE));
    EXPECT_EQ(served(), FILE_SIZE);
    EXPECT_THAT(_statuses, IsEmpty());
    EXPECT_THAT(error_lines(),
                Contains(AllOf(StartsWith("WARNING Download attempt 1 of 3 failed: Connection "
                                          "error: the transfer broke off after 900,000 of "
                                          "1,000,000 bytes"),
                               HasSubstr("; it took the file further, so trying again at once"))));
}

TEST_F(RetryTest, AServerThatStartsAgainEachTimeIsGivenUpOnAfterTheTriesAndTheRestIsKept) {
    // Without ranges every answer starts at the first byte: only the first try took the file
    // anywhere, and the three after it count.
    const std::string address = ranged("drop=100000&ranges=0");
    const DownloadOutcome outcome = fetch(address, 3);
    EXPECT_EQ(outcome.failure, DownloadFailure::CONNECTION);
    EXPECT_EQ(outcome.tries, 4);
    EXPECT_EQ(served(), 400000);
    const auto lines = error_lines();
    // Each answer is the whole file from its first byte, and is counted so.
    EXPECT_THAT(lines, Contains(AllOf(StartsWith("WARNING Download attempt 1 of 3 failed: "
                                                 "Connection error: the transfer broke off "
                                                 "after 100,000 of 1,000,000 bytes"),
                                      HasSubstr("; trying again in 0.0 s"))));
    EXPECT_THAT(lines, Contains(StartsWith("WARNING Download attempt 2 of 3 failed: ")));
    EXPECT_THAT(lines, Not(Contains(StartsWith("WARNING Download attempt 3 of 3"))));
    EXPECT_THAT(_statuses, ElementsAre("Connection lost - retrying in 1 s (attempt 2 of 3)", "",
                                       "Connection lost - retrying in 1 s (attempt 3 of 3)", ""));
    EXPECT_THAT(log_messages(_base / LOG_FILE_NAME),
                Contains(test_support::MatchesRegex(
                    "ERROR Received 100,000 of 1,000,000 bytes in [0-9.]+ s, in 4 tries")));
    // The 100,000 bytes stay, with what a later run needs to continue them.
    EXPECT_EQ(std::filesystem::file_size(partial()), 100000u);
    const auto record = read_resume_record(dest());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->url, address);
    EXPECT_EQ(record->length, FILE_SIZE);
}

TEST_F(RetryTest, AStoppedDownloadIsContinuedByTheNextRun) {
    write_file(dest(), "the old file");
    const std::string address = ranged("drop=400000&drops=1");
    // With one try allowed, the break at 400,000 bytes ends the run and leaves the part behind for
    // the next one.
    EXPECT_FALSE(fetch(address, 1).success());
    EXPECT_EQ(read_file(dest()), "the old file") << "the destination waits for a whole file";
    EXPECT_EQ(std::filesystem::file_size(partial()), 400000u);

    // Emptied so that front() below is the first call of the second run.
    _progress.clear();
    DownloadRequest next_run;
    next_run.url = address;
    next_run.destination = dest();
    // Covers the 400,000 bytes from the first run too, so the kept part has to go into the digest
    // along with the new bytes.
    next_run.expected_sha256 = sha256_hex(pattern_bytes(FILE_SIZE));
    next_run.progress = [this](std::int64_t current, std::int64_t total) {
        _progress.emplace_back(current, total);
    };
    ASSERT_TRUE(vireth::download(next_run).success());
    EXPECT_EQ(read_file(dest()), pattern_bytes(FILE_SIZE));
    EXPECT_EQ(served(), FILE_SIZE) << "only the rest was fetched the second time";
    ASSERT_FALSE(_progress.empty());
    EXPECT_EQ(_progress.front(), std::make_pair(std::int64_t{400000}, FILE_SIZE))
        << "the bar continues where it stood";
    EXPECT_TRUE(nothing_at(partial()));
    EXPECT_TRUE(nothing_at(resume_record_path(dest())));
    EXPECT_THAT(log_body(),
                Contains("INFO Resuming the download kept from an earlier run at 400,000 of "
                         "1,000,000 bytes"));
}

// A part and a record that anyone able to write the game folder could have left: without a
// digest that would prove the finished file, they are not continued.
TEST_F(RetryTest, APartKeptWithoutADigestIsFetchedAgainFromTheFirstByte) {
    const std::string address = ranged("drop=400000&drops=1");
    EXPECT_FALSE(fetch(address, 1).success());
    ASSERT_EQ(std::filesystem::file_size(partial()), 400000u);
    write_file(partial(), std::string(400000, 'x'));  // bytes of someone else's
    ASSERT_TRUE(fetch(address, 1).success());
    EXPECT_EQ(read_file(dest()), pattern_bytes(FILE_SIZE));
    EXPECT_EQ(served(), 400000 + FILE_SIZE);
    // Why depends on the file system: one that keeps the time of writing finely shows the
    // rewrite at once, a coarse one only when the bytes are read again for their digest.
    EXPECT_THAT(log_body(),
                Contains(::testing::StartsWith("INFO Not continuing " + path_to_utf8(partial()))));
}

// A part this process kept itself (the player's pause) holds no one else's bytes: it is
// continued without a digest, as long as it is as it was left.
TEST_F(RetryTest, APartThisProcessKeptIsContinuedWithoutADigest) {
    const std::string address = ranged("drop=400000&drops=1");
    EXPECT_FALSE(fetch(address, 1).success());
    ASSERT_EQ(std::filesystem::file_size(partial()), 400000u);
    ASSERT_TRUE(fetch(address, 1).success());
    EXPECT_EQ(read_file(dest()), pattern_bytes(FILE_SIZE));
    EXPECT_EQ(served(), FILE_SIZE) << "only the rest was fetched the second time";
}

// Bytes written over the part this process kept, with its length and time of writing as they
// were (a file system may keep that time too coarsely to tell): its digest gives them away.
TEST_F(RetryTest, APartRewrittenSinceThisProcessKeptItIsFetchedAgain) {
    const std::string address = ranged("drop=400000&drops=1");
    EXPECT_FALSE(fetch(address, 1).success());
    const auto kept_at = std::filesystem::last_write_time(partial());
    write_file(partial(), std::string(400000, 'x'));
    std::filesystem::last_write_time(partial(), kept_at);
    ASSERT_TRUE(fetch(address, 1).success());
    EXPECT_EQ(read_file(dest()), pattern_bytes(FILE_SIZE));
    EXPECT_EQ(served(), 400000 + FILE_SIZE);
}

// What the start says of a kept part is what the next download of it does.
TEST_F(RetryTest, AKeptPartIsNamedOnlyWhereTheNextDownloadWouldContinueIt) {
    const std::string address = ranged("drop=400000&drops=1");
    const std::string digest = sha256_hex(pattern_bytes(FILE_SIZE));
    EXPECT_FALSE(fetch(address, 1).success());
    const std::optional<KeptDownload> kept = kept_download(dest(), address, "");
    ASSERT_TRUE(kept) << "kept by this process";
    EXPECT_EQ(kept->kept_bytes, 400000);
    EXPECT_EQ(kept->length, FILE_SIZE);
    EXPECT_EQ(kept->percent(), 40);
    EXPECT_FALSE(kept_download(dest(), address + "&other=1", digest)) << "another address";

    write_file(partial(), std::string(400001, 'x'));  // bytes of someone else's
    EXPECT_FALSE(kept_download(dest(), address, "")) << "without a digest to prove them";
    EXPECT_TRUE(kept_download(dest(), address, digest)) << "the digest will prove them";
    write_file(partial(), std::string(FILE_SIZE + 1, 'x'));
    EXPECT_FALSE(kept_download(dest(), address, digest)) << "longer than the whole file";
    std::filesystem::remove(resume_record_path(dest()));
    EXPECT_FALSE(kept_download(dest(), address, digest)) << "no record";
}

// The length the window shows before the player clicks: from a range's answer, from a whole
// answer given up on before its body, and none from an error.
TEST_F(DownloadTest, AnArchivesLengthIsAskedWithoutFetchingIt) {
    const struct {
        std::string path;
        std::uint64_t length;
    } cases[] = {
        {"/_test/ranged/1000000?id=length-" + std::to_string(::getpid()), 1000000},
        {"/_test/bytes/5000", 5000},
        {"/_test/status/404", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ask_archive_length(url(c.path)), c.length) << c.path;
    }
    EXPECT_FALSE(std::filesystem::exists(dest()));
}

// A kept part that is a second name of a file elsewhere (a hard link) is never written into:
// that name goes and the download starts from the first byte.
TEST_F(RetryTest, APartThatIsAHardLinkIsNeverWrittenInto) {
    const std::string address = ranged("drop=400000&drops=1");
    DownloadRequest request;
    request.url = address;
    request.destination = dest();
    request.expected_sha256 = sha256_hex(pattern_bytes(FILE_SIZE));
    request.attempts = 1;
    EXPECT_FALSE(vireth::download(request).success());
    const std::filesystem::path outside = _base / "outside.bin";
    std::filesystem::rename(partial(), outside);
    std::error_code link_error;
    std::filesystem::create_hard_link(outside, partial(), link_error);
    if (link_error) {
        GTEST_SKIP() << "this system makes no hard links: " << link_error.message();
    }
    const DownloadOutcome second = vireth::download(request);
    ASSERT_TRUE(second.success()) << second.error;
    EXPECT_EQ(read_file(dest()), pattern_bytes(FILE_SIZE));
    EXPECT_EQ(std::filesystem::file_size(outside), 400000u) << "the other file is as it was";
    EXPECT_EQ(served(), 400000 + FILE_SIZE);
}

TEST_F(RetryTest, APartKeptForAnotherAddressIsNotContinued) {
    EXPECT_FALSE(fetch(ranged("drop=400000&drops=1"), 1).success());
    ASSERT_TRUE(std::filesystem::exists(partial()));
    // ranged() sets a new id, which makes this another address, and served() now counts only this
    // second file. A full FILE_SIZE shows that nothing of the kept 400,000 bytes was used.
    const DownloadOutcome other = fetch(ranged(""), 1);
    ASSERT_TRUE(other.success());
    EXPECT_EQ(served(), FILE_SIZE);
    EXPECT_EQ(read_file(dest()), pattern_bytes(FILE_SIZE));
}

TEST_F(RetryTest, ABusyServerIsWaitedForAsLongAsItAsks) {
    // The first answer is a 503, which may pass and so is tried again, unlike the 404 and 403
    // further down. The second try brings the file, which makes two tries and one wait.
    const DownloadOutcome outcome = fetch(ranged("busy=1&retry_after=1"), 5);
    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_EQ(outcome.tries, 2);
    EXPECT_THAT(_statuses, ElementsAre("Server busy (503) - retrying in 1 s (attempt 2 of 5)", ""));
}

// The wait is drawn from zero to the rule's longest, and what the player is told is the wait
// drawn: the status line counts down from it, and the log names it.
TEST_F(RetryTest, TheStatusLineCountsDownTheWaitThatWasDrawn) {
    std::vector<std::chrono::milliseconds> longest;
    set_retry_jitter([&longest](std::chrono::milliseconds up_to) {
        longest.push_back(up_to);
        return std::chrono::milliseconds(1500);
    });
    DownloadRequest request;
    // The first try takes the file further and is tried again at once; the second starts again
    // from the first byte and waits.
    request.url = ranged("drop=100000&drops=2&ranges=0");
    request.destination = dest();
    request.attempts = 3;
    request.first_retry_wait = std::chrono::seconds(8);
    request.status = [this](const std::string& text) { _statuses.push_back(text); };
    const DownloadOutcome outcome = vireth::download(request);
    set_retry_jitter({});
    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_THAT(longest, ElementsAre(std::chrono::milliseconds(8000)));
    EXPECT_THAT(_statuses, ElementsAre("Connection lost - retrying in 2 s (attempt 2 of 3)",
                                       "Connection lost - retrying in 1 s (attempt 2 of 3)", ""));
    EXPECT_THAT(error_lines(),
                Contains(AllOf(StartsWith("WARNING Download attempt 1 of 3 failed: "),
                               HasSubstr("; trying again in 1.5 s"))));
}

// A network that goes away for a few seconds and comes back: the download waits for it beyond
// the tries a fault of the server would get, and then goes on where it stood, so that each byte
// crosses the network once.
TEST_F(RetryTest, AServerThatGoesAwayIsWaitedForAndEachByteIsFetchedOnce) {
    const DownloadOutcome outcome = fetch(ranged("drop=300000&drops=1&outage=3"), 3);
    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_GT(outcome.tries, 3) << "the tries without a network are not counted";
    EXPECT_EQ(read_file(dest()), pattern_bytes(FILE_SIZE));
    EXPECT_EQ(served(), FILE_SIZE);
    ASSERT_FALSE(_statuses.empty());
    EXPECT_EQ(_statuses.front(), "Connection lost - retrying in 1 s");
    EXPECT_EQ(_statuses.back(), "");
    EXPECT_THAT(error_lines(),
                Contains(AllOf(StartsWith("WARNING Download attempt 2 failed: Connection error: "),
                               HasSubstr("; the server cannot be reached, waiting for the "
                                         "network: trying again in "))));
}

TEST_F(RetryTest, AServerOutOfReachIsGivenUpOnOnceTheNetworkBudgetIsSpent) {
    DownloadRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(test_support::unused_local_port()) + "/x";
    request.destination = dest();
    request.attempts = 2;
    request.first_retry_wait = std::chrono::milliseconds(10);
    request.network_wait_budget = std::chrono::milliseconds(400);
    request.status = [this](const std::string& text) { _statuses.push_back(text); };
    const DownloadOutcome outcome = vireth::download(request);
    EXPECT_EQ(outcome.failure, DownloadFailure::CONNECTION);
    EXPECT_TRUE(outcome.unreachable);
    EXPECT_GT(outcome.tries, 2) << "more tries than a counted fault gets";
    EXPECT_THAT(_statuses, Contains("Connection lost - retrying in 1 s"));
    EXPECT_THAT(_statuses, Not(Contains(HasSubstr("attempt"))));
    EXPECT_TRUE(nothing_at(partial()));
}

TEST_F(RetryTest, OneTryAllowedDoesNotWaitForTheNetwork) {
    DownloadRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(test_support::unused_local_port()) + "/x";
    request.destination = dest();
    request.attempts = 1;
    const DownloadOutcome outcome = vireth::download(request);
    EXPECT_EQ(outcome.failure, DownloadFailure::CONNECTION);
    EXPECT_EQ(outcome.tries, 1);
}

// "Try now" ends the wait of the download that waits, which tries again at once.
TEST_F(RetryTest, TryNowEndsTheWaitForTheNetwork) {
    std::atomic<bool> waiting{false};
    DownloadRequest request;
    request.url = ranged("drop=300000&drops=1&outage=2");
    request.destination = dest();
    request.attempts = 3;
    request.first_retry_wait = std::chrono::seconds(20);
    request.status = [&waiting](const std::string& text) {
        if (!text.empty()) {
            waiting = true;
        }
    };
    std::jthread pressing([&waiting](std::stop_token done) {
        while (!done.stop_requested()) {
            if (waiting.exchange(false)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                try_again_now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto started = std::chrono::steady_clock::now();
    const DownloadOutcome outcome = vireth::download(request);
    pressing.request_stop();
    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_EQ(served(), FILE_SIZE);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20))
        << "no 20-second wait ran to its end";
}

TEST_F(RetryTest, AStopEndsTheWaitAtOnce) {
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        _stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    // Five busy answers would keep the download waiting for far longer than the test allows, so
    // only the stop can end it in time.
    const DownloadOutcome outcome = fetch(ranged("busy=5&retry_after=30"), 5);
    stopper.join();
    EXPECT_EQ(outcome.failure, DownloadFailure::STOPPED);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10))
        << "the 30-second wait was cut short";
}

TEST_F(RetryTest, AFaultNoRetryMendsIsNotTriedAgain) {
    // Asking again would bring the same answer, so one try is made out of the five allowed; the
    // same holds for the certificate below.
    for (const char* path : {"/_test/status/404", "/_test/status/403"}) {
        const DownloadOutcome outcome = fetch(url(path), 5);
        EXPECT_EQ(outcome.failure, DownloadFailure::SERVER) << path;
        EXPECT_EQ(outcome.tries, 1) << path;
    }
    DownloadRequest request;
    request.url = HttpsTestServer::get().untrusted_url("/_test/bytes/10");
    request.destination = dest();
    request.attempts = 5;
    EXPECT_EQ(vireth::download(request).tries, 1);
    EXPECT_THAT(_statuses, IsEmpty());
}

}  // namespace
}  // namespace vireth
