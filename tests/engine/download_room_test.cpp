// Room for an archive and for what it unpacks to, checked before the first byte of its body:
// real archives published by the local HTTPS server, real game folders, the disk's free space
// played through the free-space probe (and, where this process may mount one, a real small
// tmpfs).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "engine/client/client_setup.h"
#include "engine/core/free_space.h"
#include "engine/core/logger.h"
#include "engine/runtime/runtime_install.h"
#include "engine/transfer/downloader.h"
#include "engine/transfer/partial_names.h"
#include "engine/transfer/resume_record.h"
#include "engine/transfer/sha256_hasher.h"
#include "support/file_system_faults.h"
#include "support/log_reader.h"
#include "support/matches_regex.h"
#include "support/published_client.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::HttpsTestServer;
using test_support::read_file;
using test_support::write_file;
using ::testing::Contains;
using ::testing::HasSubstr;

// Large enough that the archive's directory is fetched before it, and larger than the end that
// is fetched for it, so that a body that was never sent shows in the server's count.
constexpr int BIG_ENTRY_SIZE = 1500000;
const std::string MAIN_TEXT = "MZ new game";
constexpr std::uint64_t UNPACKED_SIZE = BIG_ENTRY_SIZE + 11;  // both entries, stored
constexpr std::uintmax_t PLENTY = std::uintmax_t{1} << 40;

const nlohmann::json CLIENT = {
    {"entries",
     {test_support::text_entry("main.exe", MAIN_TEXT, "stored"),
      test_support::pattern_entry("data/big.pak", BIG_ENTRY_SIZE, "stored")}}};

// The system's answer about free space, played by a test for as long as it lives.
class PlayedFreeSpace {
public:
    explicit PlayedFreeSpace(FreeSpaceProbe probe) { set_free_space_probe(std::move(probe)); }
    ~PlayedFreeSpace() { set_free_space_probe({}); }
    PlayedFreeSpace(const PlayedFreeSpace&) = delete;
    PlayedFreeSpace& operator=(const PlayedFreeSpace&) = delete;
};

std::string shortage(std::uint64_t needed, const fs::path& folder, std::uintmax_t available) {
    return "Not enough disk space: " + format_size(needed) + " needed in " + folder.string() +
           ", " + format_size(available) + " free";
}

class DownloadRoomTest : public test_support::PublishedClientTest {
protected:
    void SetUp() override {
        PublishedClientTest::SetUp();
        publish(CLIENT);
        _digest = sha256_hex(read_file(HttpsTestServer::get().serve_dir() / (_name + ".zip")));
    }

    fs::path archive() const { return game() / CLIENT_ARCHIVE_NAME; }
    fs::path part() const { return partial_download_path(archive()); }
    std::vector<std::string> logged() const {
        return test_support::log_messages(_logs / LOG_FILE_NAME);
    }
    Outcome install(const std::string& answers = "", const std::string& digest = "use") const {
        return client_setup::install_client(url(answers), game(), {}, {},
                                            digest == "use" ? _digest : digest);
    }

    std::string _digest;
};

struct RefusalCase {
    const char* label;
    // The free space, from the archive's size.
    std::uintmax_t (*free_space)(std::uint64_t archive_size);
};

std::ostream& operator<<(std::ostream& stream, const RefusalCase& refusal) {
    return stream << refusal.label;
}

class RefusedBeforeTheBody : public DownloadRoomTest,
                             public ::testing::WithParamInterface<RefusalCase> {};

// The archive and the client it unpacks to lie on one volume, so the two add up, and a disk
// short of their sum is refused before the server sends a byte of the archive's body: only its
// first byte and its end (for the directory) are fetched.
TEST_P(RefusedBeforeTheBody, WithTheNumbersOnTheStatusLineAndInTheLog) {
    write_file(game() / "main.exe", "MZ the working game");
    const std::uint64_t size = archive_size();
    const std::uintmax_t free = GetParam().free_space(size);
    const PlayedFreeSpace played([free](const fs::path&) { return free; });

    const Outcome outcome = install();

    const std::string expected = shortage(size + UNPACKED_SIZE, game(), free);
    EXPECT_EQ(outcome, Outcome::failed("Download failed: Failed to download game client"));
    EXPECT_EQ(outcome.reason, expected);
    EXPECT_THAT(logged(), Contains("ERROR Error: " + expected));
    EXPECT_LT(served_bytes(), size);
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_FALSE(fs::exists(part()));
    EXPECT_EQ(read_file(game() / "main.exe"), "MZ the working game");
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedBeforeTheBody,
                         ::testing::Values(RefusalCase{"TooLittleForTheArchive",
                                                       [](std::uint64_t size) -> std::uintmax_t {
                                                           return size / 2;
                                                       }},
                                           RefusalCase{"RoomForTheArchiveButNotForWhatItUnpacksTo",
                                                       [](std::uint64_t size) -> std::uintmax_t {
                                                           return size + UNPACKED_SIZE - 1;
                                                       }}),
                         [](const auto& test) { return std::string(test.param.label); });

TEST_F(DownloadRoomTest, RoomForTheArchiveAndWhatItUnpacksToIsEnough) {
    const std::uintmax_t free = archive_size() + UNPACKED_SIZE;
    const PlayedFreeSpace played([free](const fs::path&) { return free; });

    EXPECT_EQ(install(), Outcome::ok());
    EXPECT_EQ(read_file(game() / "main.exe"), MAIN_TEXT);
}

// Without ranges, nothing of the archive's directory comes before its body: the archive's own
// room is still checked from the length the server announces, and the log says what was not.
TEST_F(DownloadRoomTest, WithoutRangesOnlyTheArchivesOwnRoomIsCheckedAndTheLogSaysSo) {
    const std::uint64_t size = archive_size();
    const std::uintmax_t free = size / 2;
    const PlayedFreeSpace played([free](const fs::path&) { return free; });

    const Outcome outcome = install(test_support::NO_RANGES.answers);

    EXPECT_EQ(outcome.reason, shortage(size, game(), free));
    EXPECT_THAT(logged(),
                Contains("INFO The room " + url(test_support::NO_RANGES.answers) +
                         " takes unpacked cannot be known before it arrives: the server takes no "
                         "ranges; checking room for the archive alone"));
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_FALSE(fs::exists(part()));
}

// The disk fills while the archive arrives: the unpacking is refused for room, and the archive,
// whose digest was checked, stays for the next install, which unpacks it without fetching it
// again once there is room (the server is asked only for the archive's first byte, to tell that
// it still offers the same file).
TEST_F(DownloadRoomTest, AnUnpackingRefusedForRoomKeepsTheArchiveForTheNextInstall) {
    std::atomic<bool> arrived = false;
    const PlayedFreeSpace played(
        [&arrived](const fs::path&) { return arrived ? UNPACKED_SIZE - 1 : PLENTY; });
    const ProgressCallback watch = [&arrived](std::int64_t current, std::int64_t total) {
        arrived = arrived || (total > 0 && current == total);
    };
    write_file(game() / "main.exe", "MZ the working game");

    const Outcome first = client_setup::install_client(url(), game(), watch, {}, _digest);

    EXPECT_EQ(first, Outcome::failed("Extraction failed: Failed to extract game client"));
    EXPECT_EQ(first.reason,
              shortage(UNPACKED_SIZE, client_setup::incoming_client(game()), UNPACKED_SIZE - 1));
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_EQ(fs::file_size(part()), archive_size());
    EXPECT_TRUE(read_resume_record(archive()).has_value());
    EXPECT_FALSE(fs::exists(client_setup::staging_folder(game())));
    EXPECT_EQ(read_file(game() / "main.exe"), "MZ the working game");

    arrived = false;
    set_free_space_probe([](const fs::path&) { return PLENTY; });
    const std::uint64_t served_before = served_bytes();
    EXPECT_EQ(install(), Outcome::ok());
    EXPECT_LE(served_bytes() - served_before, 1U);  // the first byte, and nothing of the body
    EXPECT_EQ(read_file(game() / "main.exe"), MAIN_TEXT);
    EXPECT_FALSE(fs::exists(part()));
    EXPECT_FALSE(read_resume_record(archive()).has_value());
}

// Without a configured digest the archive is kept too, known as the installer's own by the
// digest the download took (recorded in the user's own folder, where the game folder's other
// writers cannot reach), and the next install takes it just the same.
TEST_F(DownloadRoomTest, WithoutADigestAnUnpackingRefusedForRoomKeepsTheArchiveAsTheInstallersOwn) {
    std::atomic<bool> arrived = false;
    const PlayedFreeSpace played(
        [&arrived](const fs::path&) { return arrived ? UNPACKED_SIZE - 1 : PLENTY; });
    const ProgressCallback watch = [&arrived](std::int64_t current, std::int64_t total) {
        arrived = arrived || (total > 0 && current == total);
    };

    const Outcome outcome = client_setup::install_client(url(), game(), watch, {}, {});

    EXPECT_EQ(outcome.reason,
              shortage(UNPACKED_SIZE, client_setup::incoming_client(game()), UNPACKED_SIZE - 1));
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_EQ(fs::file_size(part()), archive_size());
    EXPECT_TRUE(read_resume_record(archive()).has_value());

    arrived = false;
    set_free_space_probe([](const fs::path&) { return PLENTY; });
    const std::uint64_t served_before = served_bytes();
    EXPECT_EQ(client_setup::install_client(url(), game()), Outcome::ok());
    EXPECT_LE(served_bytes() - served_before, 1U);  // the first byte, and nothing of the body
    EXPECT_EQ(read_file(game() / "main.exe"), MAIN_TEXT);
    EXPECT_FALSE(fs::exists(part()));
}

struct KeptPartCase {
    const char* label;
    std::int64_t beyond_what_is_needed;  // free space beyond the rest and the unpacked size
    bool installs;
};

std::ostream& operator<<(std::ostream& stream, const KeptPartCase& kept) {
    return stream << kept.label;
}

class AKeptPart : public DownloadRoomTest, public ::testing::WithParamInterface<KeptPartCase> {
protected:
    // Half the archive, as a stopped download keeps it.
    std::uint64_t keep_half() const {
        StopSource stop;
        DownloadRequest request;
        request.url = url();
        request.destination = archive();
        request.expected_sha256 = _digest;
        request.stop = stop.get_token();
        const auto half = static_cast<std::int64_t>(archive_size() / 2);
        request.progress = [&stop, half](std::int64_t current, std::int64_t) {
            if (current >= half) {
                stop.request_stop();
            }
        };
        EXPECT_EQ(download(request).failure, DownloadFailure::STOPPED);
        return fs::file_size(part());
    }
};

// The bytes a part already holds need no more room: only the rest of the archive and what it
// unpacks to count.
TEST_P(AKeptPart, CountsAsAlreadyWritten) {
    const std::uint64_t kept = keep_half();
    const std::uint64_t needed = archive_size() - kept + UNPACKED_SIZE;
    const auto free = static_cast<std::uintmax_t>(static_cast<std::int64_t>(needed) +
                                                  GetParam().beyond_what_is_needed);
    const PlayedFreeSpace played([free](const fs::path&) { return free; });

    const Outcome outcome = install();

    if (GetParam().installs) {
        EXPECT_EQ(outcome, Outcome::ok());
        EXPECT_EQ(read_file(game() / "main.exe"), MAIN_TEXT);
        return;
    }
    EXPECT_EQ(outcome.reason, shortage(needed, game(), free));
    // Still worth continuing once there is room.
    EXPECT_EQ(fs::file_size(part()), kept);
    EXPECT_TRUE(read_resume_record(archive()).has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, AKeptPart,
                         ::testing::Values(KeptPartCase{"JustEnough", 0, true},
                                           KeptPartCase{"OneByteShort", -1, false}),
                         [](const auto& test) { return std::string(test.param.label); });

// An unpack folder that is not below the archive's lies, for all the download knows, on another
// disk: each disk is asked only for its own part, and the one short of room is named.
TEST_F(DownloadRoomTest, AnUnpackFolderElsewhereIsCheckedOnItsOwn) {
    const test_support::TempDir elsewhere;
    const std::uintmax_t short_by_one = UNPACKED_SIZE - 1;
    const PlayedFreeSpace played([&](const fs::path& folder) {
        return folder == elsewhere.path() ? short_by_one : archive_size();
    });
    DownloadRequest request;
    request.url = url();
    request.destination = archive();
    request.unpack_folder = elsewhere.path();

    const DownloadOutcome outcome = download(request);

    EXPECT_EQ(outcome.failure, DownloadFailure::DISK);
    EXPECT_EQ(outcome.error, shortage(UNPACKED_SIZE, elsewhere.path(), short_by_one));
    EXPECT_EQ(player_reason(outcome), outcome.error);
    EXPECT_LT(served_bytes(), archive_size());
}

// A real small disk: the archive fits, the archive with what it unpacks to does not.
TEST_F(DownloadRoomTest, ASmallDiskIsRefusedBeforeTheBody) {
    test_support::SmallTmpfs disk(game(), 5 << 19);
    if (!disk.mounted()) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.error() << ")";
    }
    const std::uint64_t size = archive_size();

    const Outcome outcome = install();

    EXPECT_THAT(outcome.reason, test_support::MatchesRegex(
                                    "Not enough disk space: " + format_size(size + UNPACKED_SIZE) +
                                    " needed in " + game().string() + ", [0-9.]+ [KM]B free"));
    EXPECT_LT(served_bytes(), size);
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_FALSE(fs::exists(part()));
}

// A runtime's archive is unpacked into its folder below the game folder, and checked alike.
class RuntimeRoomTest : public DownloadRoomTest {
protected:
    RuntimeSource source() const {
        RuntimeSource runtime;
        runtime.url = url();
        runtime.expected_sha256 = _digest;
        runtime.folder_name = "vcredist";
        return runtime;
    }
    fs::path runtime_archive() const { return game() / VCREDIST_RUNTIME.archive_name; }
};

TEST_F(RuntimeRoomTest, ARuntimeShortOfRoomIsRefusedBeforeTheBody) {
    const std::uint64_t size = archive_size();
    const std::uintmax_t free = size + UNPACKED_SIZE / 2;
    const PlayedFreeSpace played([free](const fs::path&) { return free; });

    const Outcome outcome = install_runtime(VCREDIST_RUNTIME, game(), source());

    EXPECT_EQ(outcome, Outcome::failed(VCREDIST_RUNTIME.download_failure));
    EXPECT_EQ(outcome.reason, shortage(size + UNPACKED_SIZE, game(), free));
    EXPECT_LT(served_bytes(), size);
    EXPECT_FALSE(fs::exists(runtime_archive()));
}

TEST_F(RuntimeRoomTest, ARuntimeUnpackingRefusedForRoomKeepsItsArchive) {
    std::atomic<bool> arrived = false;
    const PlayedFreeSpace played(
        [&arrived](const fs::path&) { return arrived ? UNPACKED_SIZE - 1 : PLENTY; });
    InstallReport report;
    report.progress = [&arrived](std::int64_t current, std::int64_t total) {
        arrived = arrived || (total > 0 && current == total);
    };

    const Outcome outcome = install_runtime(VCREDIST_RUNTIME, game(), source(), report);

    EXPECT_EQ(outcome, Outcome::failed(VCREDIST_RUNTIME.extract_failure));
    EXPECT_EQ(outcome.reason, shortage(UNPACKED_SIZE, game() / "vcredist", UNPACKED_SIZE - 1));
    EXPECT_FALSE(fs::exists(runtime_archive()));
    EXPECT_EQ(fs::file_size(partial_download_path(runtime_archive())), archive_size());
    EXPECT_TRUE(read_resume_record(runtime_archive()).has_value());
}

// The runtime's main address has not got the archive; its mirror has. The archive that cannot
// be unpacked is kept under the main address, with the mirror that named its version.
TEST_F(RuntimeRoomTest, ARuntimeFromAMirrorIsKeptUnderItsMainAddress) {
    std::atomic<bool> arrived = false;
    const PlayedFreeSpace played(
        [&arrived](const fs::path&) { return arrived ? UNPACKED_SIZE - 1 : PLENTY; });
    InstallReport report;
    report.progress = [&arrived](std::int64_t current, std::int64_t total) {
        arrived = arrived || (total > 0 && current == total);
    };
    RuntimeSource mirrored = source();
    mirrored.url = HttpsTestServer::get().url("/_test/status/404");
    mirrored.mirrors = {url()};

    const Outcome outcome = install_runtime(VCREDIST_RUNTIME, game(), mirrored, report);

    EXPECT_EQ(outcome, Outcome::failed(VCREDIST_RUNTIME.extract_failure));
    EXPECT_EQ(fs::file_size(partial_download_path(runtime_archive())), archive_size());
    const auto record = read_resume_record(runtime_archive());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->url, mirrored.url);
    EXPECT_EQ(record->validator_url, url());
}

}  // namespace
}  // namespace vireth
