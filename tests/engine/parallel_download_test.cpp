// Large downloads over several connections at once, against files the local HTTPS server
// publishes with ranges and an ETag: which ranges it was asked for, over how many connections,
// how many at once, and how many body bytes it sent.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "engine/core/logger.h"
#include "engine/transfer/downloader.h"
#include "engine/transfer/kept_download.h"
#include "engine/transfer/parallel_download.h"
#include "engine/transfer/resume_record.h"
#include "engine/transfer/sha256_hasher.h"
#include "support/generated_bytes.h"
#include "support/https_test_server.h"
#include "support/log_reader.h"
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
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Five pieces: one more than the default connections, so that one connection takes a second.
constexpr std::int64_t LARGE_FILE = 4 * DOWNLOAD_PIECE_SIZE + DOWNLOAD_PIECE_SIZE / 2;

// Predicts what the server sends once a published file has changed. Every byte is XORed with 0x5A,
// so each one differs from the original while the length stays the same, and a single byte left
// over from the first version shows in a comparison.
std::string flipped(std::string bytes) {
    for (char& byte : bytes) {
        byte = static_cast<char>(byte ^ 0x5A);
    }
    return bytes;
}

// "bytes=FIRST-LAST" of each piece of a file of `length` bytes.
std::vector<std::string> piece_ranges(std::int64_t length) {
    std::vector<std::string> ranges;
    // HTTP ranges include their last byte, hence the - 1, and std::min shortens the final piece.
    // With pieces of 8388608 bytes, LARGE_FILE (37748736) gives 0-8388607 first and
    // 33554432-37748735 fifth. A length of 0 gives no ranges.
    for (std::int64_t first = 0; first < length; first += DOWNLOAD_PIECE_SIZE) {
        const std::int64_t last = std::min(length, first + DOWNLOAD_PIECE_SIZE) - 1;
        ranges.push_back("bytes=" + std::to_string(first) + "-" + std::to_string(last));
    }
    return ranges;
}

// Runs real downloads against the shared HTTPS server and then compares three views of each: the
// file at dest(), the log under _base, and the server's own counts. A test calls publish() first,
// since it sets the _id that served() and ranges_asked() put in their questions. Every request
// writes to the same dest(), so a test that downloads twice has to remove the finished file or
// expect the second run to find what the first one left.
class ParallelDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log goes into this test's own directory, where log() reads it back, so the lines a
        // test finds there come from its own downloads.
        setup_logging(_base.path());
        std::filesystem::create_directories(dest().parent_path());
    }
    void TearDown() override {
        stop_logging();
        std::error_code ignored;
        // The overload taking an error_code does not throw when the removal fails, so clean-up
        // cannot turn a passing test into a failing one.
        std::filesystem::remove(HttpsTestServer::get().serve_dir() / _name, ignored);
    }

    // Publishes `content` under a name and a server state of this test's own.
    std::string publish(const std::string& content, const std::string& options = {}) {
        // The counter tells apart files published by one process, and the process id those of test
        // processes running side by side on the same directory. A new id also starts with request
        // counts of its own. Each call overwrites _name and _id, so later questions to the server
        // concern the latest file only.
        static int files = 0;
        const std::string suffix = std::to_string(++files) + "-" + std::to_string(::getpid());
        _name = "parallel-" + suffix + ".bin";
        _id = "parallel-" + suffix;
        write_file(HttpsTestServer::get().serve_dir() / _name, content);
        return HttpsTestServer::get().url("/_test/published?name=" + _name + "&id=" + _id +
                                          (options.empty() ? "" : "&" + options));
    }

    // What the server says of the published file: /_test/ROUTE?id=.
    std::string asked_server(const std::string& route) const {
        // The answer is fetched with the ordinary downloader into a scratch directory, away from
        // dest() and its partial file. The check is an EXPECT because gtest's ASSERT macros cannot
        // be used in a function that returns a value.
        TempDir scratch;
        EXPECT_TRUE(download_file(HttpsTestServer::get().url("/_test/" + route + "?id=" + _id),
                                  scratch / "answer.txt"));
        return read_file(scratch / "answer.txt");
    }
    // Body bytes sent for the current id, added up over all its downloads. A test that downloads
    // twice therefore compares the count before and after.
    std::int64_t served() const { return std::stoll(asked_server("served")); }
    std::vector<std::string> ranges_asked() const {
        std::istringstream lines(asked_server("ranges"));
        std::vector<std::string> ranges;
        // One line for each request, in the order the server lists them. Blank lines are kept on
        // purpose: an empty string stands for a GET without a range, which is how tests recognise
        // a fetch of the whole file.
        for (std::string line; std::getline(lines, line);) {
            ranges.push_back(line);
        }
        return ranges;
    }

    DownloadRequest request(const std::string& address, int connections = 4) {
        DownloadRequest request;
        request.url = address;
        request.destination = dest();
        request.connections = connections;
        request.attempts = 3;
        // Ten milliseconds keeps the tests that provoke a failed try from spending their time on
        // retry waits.
        request.first_retry_wait = std::chrono::milliseconds(10);
        // The callback captures the fixture, and reports pile up in _progress over every download
        // of the test whose request keeps this callback. Tests that replace it leave _progress
        // untouched.
        request.progress = [this](std::int64_t current, std::int64_t total) {
            _progress.emplace_back(current, total);
        };
        return request;
    }

    std::filesystem::path dest() const { return _base / "downloads" / "virethclient.zip"; }
    std::filesystem::path partial() const { return partial_download_path(dest()); }
    std::vector<std::string> log() const { return log_messages(_base / LOG_FILE_NAME); }

    TempDir _base;
    // _name and _id belong to the latest publish(); TearDown removes the file by that name.
    std::string _name;
    std::string _id;
    // Pairs of bytes so far and total, in the order they were reported.
    std::vector<std::pair<std::int64_t, std::int64_t>> _progress;
};

TEST_F(ParallelDownloadTest, PiecesArriveOverSeveralConnectionsAtOnceAndMakeTheFile) {
    const std::string content = pattern_bytes(LARGE_FILE);
    // Each answer sent at 32 MiB a second: slow enough that the connections overlap.
    DownloadRequest asked = request(publish(content, "rate=33554432"));
    // sha256_hex is computed here independently of the download, so the digest check and the
    // comparison below do not rest on the downloader's own hash.
    asked.expected_sha256 = sha256_hex(content);
    const DownloadOutcome outcome = download(asked);

    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_EQ(read_file(dest()), content);
    EXPECT_EQ(outcome.sha256, sha256_hex(content));
    EXPECT_EQ(outcome.received, LARGE_FILE);
    EXPECT_GE(std::stoi(asked_server("most-concurrent")), 2);
    EXPECT_GE(std::stoi(asked_server("connections")), 2);
    std::vector<std::string> ranges = ranges_asked();
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.front(), "bytes=0-0") << "the length and version are asked first";
    // The one-byte question is taken off so that only the piece requests remain. Overlapping
    // connections ask in no fixed order, so both lists are sorted. They sort as text, not by
    // number, which is enough because both sides use the same order.
    ranges.erase(ranges.begin());
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::string> pieces = piece_ranges(LARGE_FILE);
    std::sort(pieces.begin(), pieces.end());
    EXPECT_EQ(ranges, pieces) << "each piece asked for once";
    // The extra byte is the answer to bytes=0-0. Anything above 37748737 would mean that some part
    // of a piece was sent twice.
    EXPECT_EQ(served(), LARGE_FILE + 1);
    EXPECT_FALSE(std::filesystem::exists(partial()));
    EXPECT_FALSE(std::filesystem::exists(resume_record_path(dest())));

    ASSERT_FALSE(_progress.empty());
    EXPECT_EQ(_progress.back(), std::make_pair(LARGE_FILE, LARGE_FILE));
    // Pairs compare by their first member and then their second, so this holds only if the
    // reported count never goes backwards, even with several connections adding to it.
    EXPECT_TRUE(std::is_sorted(_progress.begin(), _progress.end()));
    // 36 MiB in pieces of 8 MiB is four and a half, rounded up to five; the four connections are
    // the default of request().
    EXPECT_THAT(log(), Contains("INFO Fetching 5 pieces of up to 8 MiB over 4 connections"));
}

// The main address is down and a mirror serves the file: the pieces come from the mirror that
// named the version, with a configured digest and without one, and the part is recorded under
// the main address with the mirror that named its version.
TEST_F(ParallelDownloadTest, PiecesComeFromTheMirrorThatAnsweredWhenTheMainAddressIsDown) {
    const std::string content = pattern_bytes(LARGE_FILE);
    // Nothing listens on this port, so the main address fails at the connection and never gives an
    // HTTP answer.
    const std::string down = "https://" + HttpsTestServer::host() + ":" +
                             std::to_string(test_support::unused_local_port()) +
                             "/virethclient.zip";
    for (const bool with_digest : {true, false}) {
        SCOPED_TRACE(with_digest ? "with a digest" : "without a digest");
        // Publishing again in each round gives the mirror a new id, so ranges_asked() shows this
        // round's requests alone. The main address and the log stay the same for both rounds.
        const std::string mirror = publish(content);
        DownloadRequest asked = request(down);
        asked.mirrors = {mirror};
        if (with_digest) {
            asked.expected_sha256 = sha256_hex(content);
        }
        const DownloadOutcome outcome = download(asked);

        ASSERT_TRUE(outcome.success()) << outcome.error;
        EXPECT_EQ(read_file(dest()), content);
        EXPECT_EQ(outcome.sha256, sha256_hex(content));
        std::vector<std::string> ranges = ranges_asked();
        ASSERT_FALSE(ranges.empty());
        ranges.erase(ranges.begin());
        std::sort(ranges.begin(), ranges.end());
        std::vector<std::string> pieces = piece_ranges(LARGE_FILE);
        std::sort(pieces.begin(), pieces.end());
        EXPECT_EQ(ranges, pieces) << "every piece from the mirror, once";
        EXPECT_THAT(log(), Contains("INFO Fetching 5 pieces of up to 8 MiB over 4 connections"));
        const std::vector<std::string> lines = log();
        const auto failures_at_main =
            std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.starts_with("WARNING") && line.find(down) != std::string::npos;
            });
        // The log runs on through both rounds, and the round with a digest comes first: one
        // warning after it, two after the second. Had the pieces tried the main address too, there
        // would be more.
        EXPECT_EQ(failures_at_main, with_digest ? 1 : 2)
            << "the main address was asked once for each download: for the first byte";
        // Clears the finished file so that the second round has to fetch its own.
        std::filesystem::remove(dest());
    }
}

TEST_F(ParallelDownloadTest, AWrongDigestFailsAndKeepsNothing) {
    const std::string content = pattern_bytes(LARGE_FILE);
    DownloadRequest asked = request(publish(content));
    asked.expected_sha256 = sha256_hex("another file");
    const DownloadOutcome outcome = download(asked);
    EXPECT_EQ(outcome.failure, DownloadFailure::CONTENT);
    // The outcome reports the digest of the bytes that arrived, not the expected one, even though
    // the download failed.
    EXPECT_EQ(outcome.sha256, sha256_hex(content));
    EXPECT_FALSE(std::filesystem::exists(dest()));
    EXPECT_FALSE(std::filesystem::exists(partial()));
    EXPECT_FALSE(std::filesystem::exists(resume_record_path(dest())));
}

TEST_F(ParallelDownloadTest, AFailingProgressCallbackEndsEveryConnectionAndKeepsNothing) {
    DownloadRequest asked = request(publish(pattern_bytes(LARGE_FILE)));
    asked.progress = [](std::int64_t current, std::int64_t) {
        // A report of zero bytes passes, so the exception is thrown only once data has been
        // counted. It must not escape download(): it comes back as an UNEXPECTED outcome, with its
        // text in the log.
        if (current > 0) {
            throw std::runtime_error("display went away");
        }
    };
    EXPECT_EQ(download(asked).failure, DownloadFailure::UNEXPECTED);
    EXPECT_THAT(log(), Contains("ERROR Unexpected download error: display went away"));
    EXPECT_FALSE(std::filesystem::exists(partial()));
    EXPECT_FALSE(std::filesystem::exists(resume_record_path(dest())));
}

TEST_F(ParallelDownloadTest, AConnectionBrokenMidPieceCostsOnlyItsBytesInFlight) {
    const std::string content = pattern_bytes(LARGE_FILE);
    const DownloadOutcome outcome = download(request(publish(content, "cut=1000000")));

    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_EQ(read_file(dest()), content);
    EXPECT_EQ(outcome.sha256, sha256_hex(content));
    // The total is the same as for an undisturbed download, so the bytes that arrived before the
    // break were kept and none was sent twice.
    EXPECT_EQ(served(), LARGE_FILE + 1) << "the broken piece was continued, not fetched again";
    EXPECT_EQ(outcome.tries, 2);
    const std::vector<std::string> ranges = ranges_asked();
    // The broken piece, whichever it was, is asked for again from its millionth byte on.
    std::vector<std::string> continuations;
    // Bytes 0 to 999999 of the broken piece have arrived, so the next try starts at first +
    // 1000000: 1000000 for the first piece, 9388608 for the second. The trailing dash makes the
    // whole number match, so that 1000000 does not also match 10000000.
    for (std::int64_t first = 0; first < LARGE_FILE; first += DOWNLOAD_PIECE_SIZE) {
        std::string prefix = "bytes=";
        prefix += std::to_string(first + 1000000);
        prefix += '-';
        continuations.push_back(std::move(prefix));
    }
    const bool continued = std::any_of(ranges.begin(), ranges.end(), [&](const std::string& r) {
        return std::any_of(continuations.begin(), continuations.end(),
                           [&](const std::string& prefix) { return r.starts_with(prefix); });
    });
    EXPECT_TRUE(continued) << "a piece's second try asks from its first missing byte";
    const std::vector<std::string> lines = log();
    // Only the start of the line is compared, because which piece is cut depends on which
    // connection the server answers first.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("WARNING Attempt 1 of 3 at bytes ");
    }));
}

TEST_F(ParallelDownloadTest, AStopKeepsThePiecesAndTheNextRunFetchesOnlyTheRest) {
    const std::string content = pattern_bytes(LARGE_FILE);
    const std::string address = publish(content, "rate=33554432");
    StopSource stop;
    DownloadRequest first_run = request(address);
    first_run.stop = stop.get_token();
    first_run.progress = [&stop](std::int64_t current, std::int64_t) {
        // Stops after one and a half pieces, 12582912 bytes counted over all connections. That is
        // far enough for something worth keeping and well short of the 37748736 bytes of the file.
        if (current >= DOWNLOAD_PIECE_SIZE + DOWNLOAD_PIECE_SIZE / 2) {
            stop.request_stop();
        }
    };
    EXPECT_EQ(download(first_run).failure, DownloadFailure::STOPPED);
    const std::optional<ResumeRecord> record = read_resume_record(dest());
    ASSERT_TRUE(record.has_value());
    ASSERT_TRUE(record->spans.has_value());
    std::int64_t kept = 0;
    // A span's end is exclusive, so the difference is its length without adding one.
    for (const KeptSpan& span : *record->spans) {
        kept += span.end - span.first;
    }
    EXPECT_GE(kept, DOWNLOAD_PIECE_SIZE);
    const std::optional<KeptDownload> offered = kept_download(dest(), address, "");
    ASSERT_TRUE(offered.has_value()) << "the window offers to continue it";
    EXPECT_EQ(offered->kept_bytes, kept);
    // The server's list runs on through both runs; this marks where the second one begins.
    const std::size_t asked_before = ranges_asked().size();

    const DownloadOutcome outcome = download(request(address));
    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_EQ(read_file(dest()), content);
    EXPECT_EQ(outcome.sha256, sha256_hex(content));
    ASSERT_FALSE(_progress.empty());
    // The first run had a progress callback of its own that recorded nothing, so the front entry
    // is the second run's first report. It must start at the kept bytes and not at zero.
    EXPECT_EQ(_progress.front().first, kept) << "the bar continues where it stood";
    const std::vector<std::string> ranges = ranges_asked();
    // The loop starts one past the mark because a parallel run opens with its bytes=0-0 question,
    // which may well fall inside a kept span without being a piece fetched again.
    for (std::size_t index = asked_before + 1; index < ranges.size(); ++index) {
        std::int64_t first = 0;
        std::int64_t last = 0;
        ASSERT_EQ(
            std::sscanf(ranges[index].c_str(), "bytes=%lld-%lld",
                        reinterpret_cast<long long*>(&first), reinterpret_cast<long long*>(&last)),
            2)
            << ranges[index];
        for (const KeptSpan& span : *record->spans) {
            // The range's last byte is inclusive and the span's end exclusive, hence < on one side
            // and >= on the other. With a kept span of 0 to 8388608, a range from 8388608 passes
            // and one from 8388607 does not.
            EXPECT_TRUE(last < span.first || first >= span.end)
                << ranges[index] << " asks again for kept bytes " << span.first << "-" << span.end;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(partial()));
}

TEST_F(ParallelDownloadTest, APartWithHolesIsNotContinuedOverOneConnection) {
    const std::string content = pattern_bytes(LARGE_FILE);
    const std::string address = publish(content);
    // The part is two pieces long on disk, but the record below vouches for the second piece only.
    // Its size therefore says nothing about where a single connection could go on, and continuing
    // from the end would leave the first piece unfetched.
    write_file(partial(), pattern_bytes(DOWNLOAD_PIECE_SIZE * 2));
    write_resume_record(
        dest(), {.url = address,
                 .validator = "\"whatever\"",
                 .length = LARGE_FILE,
                 .spans = std::vector<KeptSpan>{{DOWNLOAD_PIECE_SIZE, 2 * DOWNLOAD_PIECE_SIZE}}});
    DownloadRequest asked = request(address, 1);
    asked.expected_sha256 = sha256_hex(content);
    const DownloadOutcome outcome = download(asked);
    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_EQ(read_file(dest()), content);
    EXPECT_THAT(ranges_asked(), ElementsAre("")) << "one GET of the whole file";
}

TEST_F(ParallelDownloadTest, APartWithHolesAnEarlierRunLeftIsNotTakenWithoutADigest) {
    const std::string content = pattern_bytes(LARGE_FILE);
    const std::string address = publish(content);
    // A first download learns the file's version, which the planted record then names.
    const DownloadOutcome first = download(request(address));
    ASSERT_TRUE(first.success()) << first.error;
    std::filesystem::remove(dest());
    std::string planted = pattern_bytes(2 * DOWNLOAD_PIECE_SIZE);
    // The first piece is overwritten with 'x' at the same length, while the record claims both
    // pieces and names the right version. If the part were taken on the record's word, the
    // finished file would start with these bytes.
    planted.replace(0, DOWNLOAD_PIECE_SIZE, std::string(DOWNLOAD_PIECE_SIZE, 'x'));
    write_file(partial(), planted);
    write_resume_record(dest(), {.url = address,
                                 .validator = first.validator,
                                 .length = LARGE_FILE,
                                 .spans = std::vector<KeptSpan>{{0, 2 * DOWNLOAD_PIECE_SIZE}}});
    // The first download has already been counted under this id, so only the difference belongs to
    // the second.
    const std::int64_t served_before = served();

    const DownloadOutcome outcome = download(request(address));
    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_EQ(read_file(dest()), content);
    EXPECT_EQ(served() - served_before, LARGE_FILE + 1) << "fetched from the first byte";
    EXPECT_THAT(log(), Contains(HasSubstr("without a configured digest its bytes cannot be "
                                          "checked")));
}

// A file or a server setting for which several connections are allowed but not used. The options
// are appended to the published address.
struct OneConnectionCase {
    const char* label;
    std::int64_t length;
    const char* options;
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class OneConnectionCases : public ParallelDownloadTest,
                           public ::testing::WithParamInterface<OneConnectionCase> {};

TEST_P(OneConnectionCases, FetchTheFileWithOneGet) {
    const OneConnectionCase& c = GetParam();
    const std::string content = pattern_bytes(static_cast<std::size_t>(c.length));
    DownloadRequest asked = request(publish(content, c.options));
    asked.expected_sha256 = sha256_hex(content);
    const DownloadOutcome outcome = download(asked);
    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_EQ(read_file(dest()), content);
    EXPECT_EQ(outcome.sha256, sha256_hex(content));
    // The question for the first byte is still asked, since its answer is what decides; then one
    // GET without a range brings the whole file.
    EXPECT_THAT(ranges_asked(), ElementsAre("bytes=0-0", ""));
    EXPECT_EQ(asked_server("most-concurrent"), "1");
}

// The first three cases keep the large file and change one thing about the server's answers. The
// last leaves the server alone and is a single byte below the threshold, which pins the boundary.
// The labels become test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Parallel, OneConnectionCases,
    ::testing::Values(OneConnectionCase{"NoRanges", LARGE_FILE, "ranges=0"},
                      OneConnectionCase{"OnlyADate", LARGE_FILE, "validator=date"},
                      OneConnectionCase{"NoVersion", LARGE_FILE, "validator=none"},
                      OneConnectionCase{"SmallFile", PARALLEL_DOWNLOAD_THRESHOLD - 1, ""}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(ParallelDownloadTest, OneConnectionAsksNothingFirst) {
    const std::string content = pattern_bytes(LARGE_FILE);
    const DownloadOutcome outcome = download(request(publish(content), 1));
    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_EQ(read_file(dest()), content);
    // With one connection allowed there is nothing to decide, so even the bytes=0-0 question is
    // left out.
    EXPECT_THAT(ranges_asked(), ElementsAre(""));
}

TEST_F(ParallelDownloadTest, AFileChangedMidWayIsFetchedAgainWithoutSplicing) {
    const std::string content = pattern_bytes(LARGE_FILE);
    // The first-byte question and the first two pieces are of the first version; the third
    // piece finds the file changed.
    const DownloadOutcome outcome = download(request(publish(content, "flip=4"), 2));
    ASSERT_TRUE(outcome.success()) << outcome.error;
    const std::string changed = flipped(content);
    // The whole file must be of the second version: pieces of the first that had already arrived
    // would show up here as unflipped bytes.
    EXPECT_EQ(read_file(dest()), changed);
    EXPECT_EQ(outcome.sha256, sha256_hex(changed));
    EXPECT_EQ(ranges_asked().back(), "") << "the changed file came whole";
    EXPECT_THAT(log(), Contains(HasSubstr("The file changed on the server")));
}

TEST(ResumeRecordSpans, AreWrittenAndReadBackAndRefusedWhenTheyOverlap) {
    TempDir base;
    const std::filesystem::path dest = base / "virethclient.zip";
    // Two spans with a gap between them, in ascending order and within the length of 40: the form
    // that must survive being written and read.
    const std::vector<KeptSpan> spans{{0, 10}, {20, 30}};
    write_resume_record(
        dest,
        {.url = "https://example.test/a.zip", .validator = "\"v1\"", .length = 40, .spans = spans});
    const std::optional<ResumeRecord> record = read_resume_record(dest);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->spans, spans);

    // A record without spans is still valid and reads back with none, which is different from an
    // empty list.
    write_resume_record(dest,
                        {.url = "https://example.test/a.zip", .validator = "\"v1\"", .length = 40});
    ASSERT_TRUE(read_resume_record(dest).has_value());
    EXPECT_FALSE(read_resume_record(dest)->spans.has_value()) << "as earlier versions wrote it";

    // Three ways for spans to be wrong: the second starts at 5, before the first ends at 10; a
    // span from 10 to 10 holds nothing; and one ending at 41 runs past the length of 40. In each
    // case the record as a whole is refused, not just its spans.
    for (const std::vector<KeptSpan>& bad :
         {std::vector<KeptSpan>{{0, 10}, {5, 30}}, std::vector<KeptSpan>{{10, 10}},
          std::vector<KeptSpan>{{30, 41}}}) {
        write_resume_record(dest, {.url = "https://example.test/a.zip",
                                   .validator = "\"v1\"",
                                   .length = 40,
                                   .spans = bad});
        EXPECT_FALSE(read_resume_record(dest).has_value());
    }
}

}  // namespace
}  // namespace vireth
