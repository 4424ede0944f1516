// Archives with mirrors: a main address that refuses, is busy, resets or has not got the file,
// and a mirror that serves it; a mirror that breaks off in the body and another that continues
// it; repairs and updates whose pieces come from a mirror while the main address is down. The
// local HTTPS server plays every address by a route (and a tag in its ETag) of its own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/client/client_record.h"
#include "engine/client/client_update.h"
#include "engine/core/logger.h"
#include "engine/transfer/downloader.h"
#include "engine/transfer/resume_record.h"
#include "engine/transfer/sha256_hasher.h"
#include "support/generated_bytes.h"
#include "support/log_reader.h"
#include "support/published_client.h"
#include "support/unused_port.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::HttpsTestServer;
using test_support::log_messages;
using test_support::pattern_bytes;
using test_support::read_file;
using test_support::text_entry;
using test_support::write_file;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr std::int64_t FILE_SIZE = 1000000;

std::string on_server(const std::string& path) {
    return HttpsTestServer::get().url(path);
}

// An address where nothing listens: a host that is down.
std::string refusing_address() {
    return "https://" + HttpsTestServer::host() + ":" +
           std::to_string(test_support::unused_local_port()) + "/installers/virethclient.zip";
}

class MirrorTest : public test_support::PublishedClientTest {
protected:
    // A generated file of `size` bytes with a state of its own on the server, named `tag` in its
    // ETag as a mirror names it.
    std::string ranged(const std::string& tag, const std::string& options = "",
                       std::int64_t size = FILE_SIZE) {
        static int files = 0;
        const std::string id =
            tag + "-" + std::to_string(++files) + "-" + std::to_string(::getpid());
        _ids[tag] = id;
        return on_server("/_test/ranged/" + std::to_string(size) + "?id=" + id + "&tag=" + tag +
                         options);
    }
    // The body bytes the ranged file of `tag` has sent.
    std::int64_t served(const std::string& tag) const {
        test_support::TempDir scratch;
        EXPECT_TRUE(
            download_file(on_server("/_test/served?id=" + _ids.at(tag)), scratch / "served.txt"));
        return std::stoll(read_file(scratch / "served.txt"));
    }

    fs::path dest() const { return _base / "downloads" / "archive.zip"; }

    DownloadOutcome fetch(const std::string& main, std::vector<std::string> mirrors,
                          std::string digest = {}, int attempts = 5) {
        fs::create_directories(dest().parent_path());
        DownloadRequest request;
        request.url = main;
        request.mirrors = std::move(mirrors);
        request.destination = dest();
        request.attempts = attempts;
        request.first_retry_wait = std::chrono::milliseconds(10);
        request.expected_sha256 = std::move(digest);
        request.status = [this](const std::string& text) { _statuses.push_back(text); };
        return download(request);
    }

    std::vector<std::string> log() const { return log_messages(_logs / LOG_FILE_NAME); }

    std::map<std::string, std::string> _ids;
    std::vector<std::string> _statuses;
};

const std::string WHOLE_DIGEST = sha256_hex(pattern_bytes(FILE_SIZE));

struct DeadMainCase {
    const char* label;
    std::function<std::string()> main;
    bool waits;  // whether the move to the mirror waits first (and the status line says so)
};

std::ostream& operator<<(std::ostream& stream, const DeadMainCase& c) {
    return stream << c.label;
}

class DeadMain : public MirrorTest, public ::testing::WithParamInterface<DeadMainCase> {};

TEST_P(DeadMain, TheMirrorServesTheFileAfterOneFailedTry) {
    const DeadMainCase& c = GetParam();
    const std::string main = c.main();
    const std::string mirror = ranged("mirror");

    const DownloadOutcome outcome = fetch(main, {mirror}, WHOLE_DIGEST);

    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_EQ(outcome.tries, 2);
    EXPECT_EQ(outcome.address, mirror);
    EXPECT_EQ(outcome.sha256, WHOLE_DIGEST);
    EXPECT_EQ(read_file(dest()), pattern_bytes(FILE_SIZE));
    EXPECT_EQ(served("mirror"), FILE_SIZE);
    const std::string next =
        c.waits ? "trying again in 0.0 s from " : "; trying again at once from ";
    // A host out of reach is not counted as a try ("attempt 1 of 5"), a busy one is.
    EXPECT_THAT(
        log(), Contains(AllOf(StartsWith("WARNING Download attempt 1"),
                              HasSubstr(" from " + main + " failed: "), HasSubstr(next + mirror))));
    EXPECT_THAT(log(), Contains("INFO Downloaded from " + mirror));
    EXPECT_EQ(_statuses.size(), c.waits ? 2U : 0U) << "a wait is told, a move at once is not";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DeadMain,
    ::testing::Values(
        DeadMainCase{"Refused", refusing_address, true},
        DeadMainCase{"Busy", [] { return on_server("/_test/status/503"); }, true},
        DeadMainCase{"Reset", [] { return on_server("/_test/reset"); }, true},
        // A main address that lags behind, or a certificate nobody trusts: no
        // try there mends it, but the mirror may have the file.
        DeadMainCase{"NotFound", [] { return on_server("/_test/status/404"); }, false},
        DeadMainCase{"Untrusted",
                     [] { return HttpsTestServer::get().untrusted_url("/_test/bytes/10"); },
                     false}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(MirrorTest, ADownloadIsGivenUpOnOnlyWhenEveryAddressHasNotGotTheFile) {
    const DownloadOutcome outcome =
        fetch(on_server("/_test/status/404"),
              {on_server("/_test/status/410"), on_server("/_test/status/404?second")});
    EXPECT_EQ(outcome.failure, DownloadFailure::SERVER);
    EXPECT_EQ(outcome.http_status, 404);
    EXPECT_EQ(outcome.tries, 3) << "each address asked once, none twice";
    EXPECT_TRUE(_statuses.empty());
}

TEST_F(MirrorTest, AFaultOfTheFileEndsTheDownloadWhateverMirrorsAreLeft) {
    const std::string mirror = ranged("mirror");
    const DownloadOutcome outcome = fetch(ranged("main"), {mirror}, std::string(64, 'a'));
    EXPECT_EQ(outcome.failure, DownloadFailure::CONTENT);
    EXPECT_EQ(outcome.tries, 1);
    EXPECT_EQ(served("mirror"), 0);
}

struct BrokenBodyCase {
    const char* label;
    bool digest;
    std::int64_t mirror_sends;  // of the body, after the main address broke off
    const char* logged;         // what the log says of the mirror's answer
};

std::ostream& operator<<(std::ostream& stream, const BrokenBodyCase& c) {
    return stream << c.label;
}

class BrokenBody : public MirrorTest, public ::testing::WithParamInterface<BrokenBodyCase> {};

// The mirror names the file by a version of its own: with a digest to refuse a splice it
// continues by the file's length, without one it sends the whole file, never a piece of it.
TEST_P(BrokenBody, IsContinuedFromTheMirrorOnlyWhenTheDigestChecksTheWhole) {
    const BrokenBodyCase& c = GetParam();
    const std::string main = ranged("main", "&drop=300000&drops=1");
    const std::string mirror = ranged("mirror");

    const DownloadOutcome outcome = fetch(main, {mirror}, c.digest ? WHOLE_DIGEST : "");

    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_EQ(outcome.tries, 2);
    EXPECT_EQ(read_file(dest()), pattern_bytes(FILE_SIZE));
    EXPECT_EQ(served("main"), 300000);
    EXPECT_EQ(served("mirror"), c.mirror_sends);
    EXPECT_THAT(log(), Contains(HasSubstr(c.logged)));
    EXPECT_THAT(log(), Contains(AllOf(StartsWith("WARNING Download attempt 1 of 5 from " + main),
                                      HasSubstr("so trying again at once from " + mirror))));
}

INSTANTIATE_TEST_SUITE_P(
    Digests, BrokenBody,
    ::testing::Values(BrokenBodyCase{"WithDigest", true, FILE_SIZE - 300000,
                                     "INFO Resuming at 300,000 of 1,000,000 bytes from https://"},
                      BrokenBodyCase{"WithoutDigest", false, FILE_SIZE,
                                     "INFO The server sent the whole file again; starting from "
                                     "zero"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(MirrorTest, AMirrorHoldingAFileOfAnotherLengthContinuesNothing) {
    // The mirror's file is ten bytes longer: another file, whose rest must not follow the
    // main address's bytes, digest or not.
    const std::string main = ranged("main", "&drop=300000&drops=1");
    const std::string mirror = ranged("mirror", "", FILE_SIZE + 10);

    const DownloadOutcome outcome = fetch(main, {mirror}, WHOLE_DIGEST);

    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_EQ(read_file(dest()), pattern_bytes(FILE_SIZE));
    EXPECT_EQ(outcome.address, main);
    EXPECT_EQ(served("main"), 300000 + FILE_SIZE) << "the main address's file, from its start";
    EXPECT_THAT(log(), Contains(HasSubstr("holds a file of 1,000,010 bytes, not the 1,000,000 "
                                          "bytes begun")));
}

TEST_F(MirrorTest, TheVersionAMirrorNamedHoldsItsOwnRestWithoutADigest) {
    // The main address is down throughout; the mirror breaks off once. Its own version, asked
    // of it again, continues the bytes it sent: nothing comes twice.
    const std::string mirror = ranged("mirror", "&drop=300000&drops=1");
    const DownloadOutcome outcome = fetch(refusing_address(), {mirror});
    ASSERT_TRUE(outcome.success()) << outcome.error;
    EXPECT_EQ(outcome.tries, 4);
    EXPECT_EQ(read_file(dest()), pattern_bytes(FILE_SIZE));
    EXPECT_EQ(served("mirror"), FILE_SIZE);
}

TEST_F(MirrorTest, APartKeptFromAMirrorIsRecordedUnderTheMainAddress) {
    // One try at each address: the mirror breaks off and the download ends with its part kept.
    const std::string main = refusing_address();
    const std::string mirror = ranged("mirror", "&drop=300000&drops=1");
    EXPECT_FALSE(fetch(main, {mirror}, WHOLE_DIGEST, 1).success());
    const auto record = read_resume_record(dest());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->url, main) << "the file is known by its main address";
    EXPECT_EQ(record->validator_url, mirror) << "and its version by the mirror that named it";
    EXPECT_EQ(record->length, FILE_SIZE);

    // The next run continues the part from the mirror, asking only for the rest.
    ASSERT_TRUE(fetch(main, {mirror}, WHOLE_DIGEST).success());
    EXPECT_EQ(read_file(dest()), pattern_bytes(FILE_SIZE));
    EXPECT_EQ(served("mirror"), FILE_SIZE);
}

// A client archive of a large file and a few small ones, so that fetching pieces shows.
nlohmann::json client_recipe(const std::string& notes) {
    return {{"entries",
             {text_entry("main.exe", "MZ game " + std::string(5000, 'g')),
              test_support::pattern_entry("data/big.pak", 400000, "stored"),
              text_entry("data/notes.txt", notes, "stored")}}};
}

class MirroredClientTest : public MirrorTest {
protected:
    void SetUp() override {
        MirrorTest::SetUp();
        _main = refusing_address();
        publish(client_recipe("first notes"));
        client_setup::ClientDownloadOptions options;
        options.attempts = 3;
        options.mirrors = {url()};
        ASSERT_EQ(client_setup::install_client(_main, game(), {}, {}, {}, {}, options),
                  Outcome::ok());
    }

    ClientRepairOptions options() const {
        ClientRepairOptions repair;
        repair.attempts = 3;
        repair.mirrors = {url()};
        return repair;
    }

    std::string _main;
};

TEST_F(MirroredClientTest, AClientFromAMirrorIsRecordedUnderTheMainAddress) {
    const std::optional<ClientRecord> record = read_client_record(game());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->archive.url, _main);
    EXPECT_EQ(record->archive.validator, "") << "the mirror's version is not the main address's";
    EXPECT_EQ(record->archive.length, archive_size());
    EXPECT_EQ(check_for_update(_main, game(), {}, DEFAULT_UPDATE_CHECK_LIMIT, {}, {url()}).answer,
              UpdateAnswer::NONE);
}

TEST_F(MirroredClientTest, ARepairFetchesItsPiecesFromTheMirrorWhileTheMainAddressIsDown) {
    write_file(game() / "data" / "notes.txt", "damaged");
    const std::uint64_t before = served_bytes();

    EXPECT_EQ(repair_client(_main, game(), {}, options()), Outcome::ok());

    EXPECT_EQ(read_file(game() / "data" / "notes.txt"), "first notes");
    EXPECT_LT(served_bytes() - before, 400000U) << "pieces, not the whole archive";
    // The question for the first byte moves on as the install's did; the pieces go straight to
    // the mirror that answered it.
    EXPECT_THAT(
        log(),
        Contains(AllOf(StartsWith("WARNING Attempt 1 at bytes 0-0 of " + _main + " failed: "),
                       HasSubstr("cannot be reached: trying again in "),
                       HasSubstr(" s from " + url())))
            .Times(2));
    EXPECT_THAT(log(), Not(Contains(AllOf(StartsWith("WARNING Attempt "),
                                          Not(HasSubstr("at bytes 0-0 of " + _main))))));
}

TEST_F(MirroredClientTest, AnUpdateFetchesOnlyWhatChangedFromTheMirror) {
    publish(client_recipe("second notes"));
    EXPECT_EQ(check_for_update(_main, game(), {}, DEFAULT_UPDATE_CHECK_LIMIT, {}, {url()}).answer,
              UpdateAnswer::AVAILABLE);
    const std::uint64_t before = served_bytes();

    EXPECT_EQ(update_client(_main, game(), {}, options()), Outcome::ok());

    EXPECT_EQ(read_file(game() / "data" / "notes.txt"), "second notes");
    EXPECT_LT(served_bytes() - before, 400000U) << "pieces, not the whole archive";
    EXPECT_EQ(read_client_record(game())->archive.url, _main);
}

}  // namespace
}  // namespace vireth
