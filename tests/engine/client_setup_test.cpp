// Installing the game client: real archives, built at test time and served by the local HTTPS
// server, extracted into a real base directory.

#include "engine/client/client_setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <zlib.h>

#include "engine/client/client_record.h"
#include "engine/core/logger.h"
#include "engine/transfer/sha256_hasher.h"
#include "support/file_system_faults.h"
#include "support/generated_bytes.h"
#include "support/https_test_server.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

namespace vireth::client_setup {
namespace {

namespace fs = std::filesystem;
using test_support::HttpsTestServer;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::StartsWith;

// The variable is there so that the registration runs while globals are initialised, before the
// tests start. GoogleTest then owns the environment and deletes it, so nothing here may do so.
const auto* const SERVER_ENVIRONMENT =
    ::testing::AddGlobalTestEnvironment(new test_support::HttpsTestServerEnvironment);

// Gives one entry of a recipe, a deflated file with the text as its content; entries that need
// damage or another method are spelled out where they are used.
nlohmann::json entry(const std::string& name, const std::string& text) {
    return {{"name", name}, {"text", text}, {"method", "deflated"}};
}

// main.exe has to lie at the top, or verification refuses the client. The tests also rely on there
// being three files: the log says "3 files" and the last progress is 3 of 3.
const nlohmann::json GOOD_CLIENT = {
    {"entries",
     {entry("main.exe", "MZ new game"), entry("data/level1.pak", "pak"),
      entry("Launcher.exe", "MZ launcher")}}};

class ClientSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(_base_dir);
        // The log goes to a temporary folder of its own; inside the game folder it would show up
        // in the comparisons of that folder's content before and after.
        setup_logging(_logs.path());
    }
    // Runs before the members are destroyed, so logging has stopped by the time the log's folder
    // is removed.
    void TearDown() override { stop_logging(); }

    // Serves an archive built from `recipe` under a name of its own; gives its address.
    std::string serve(const nlohmann::json& recipe) {
        // Static, so the count runs on from test to test in one process and no archive takes the
        // name of an earlier one: client-1.zip, client-2.zip and so on.
        static int served = 0;
        const std::string name = "client-" + std::to_string(++served) + ".zip";
        test_support::make_zip(HttpsTestServer::get().serve_dir() / name, recipe);
        return HttpsTestServer::get().url("/" + name);
    }
    static fs::path served_file(const std::string& url) {
        // Keeps what follows the last slash, so an address ending in "/client-3.zip" leads to
        // client-3.zip in the served folder.
        return HttpsTestServer::get().serve_dir() / url.substr(url.rfind('/') + 1);
    }
    static std::string digest_of_served(const std::string& url) {
        // Computed from the archive as it lies on the server, damage included, so a damaged
        // archive still has a matching digest and gets past the download.
        return sha256_hex(read_file(served_file(url)));
    }

    std::vector<std::string> logged() const {
        auto messages = test_support::log_messages(_logs / LOG_FILE_NAME);
        // Drops the five messages that logging writes when it is set up. If that number changes,
        // tests that compare the whole log fail, and with fewer than five messages this would step
        // past the end.
        return {messages.begin() + 5, messages.end()};
    }
    fs::path zip_path() const { return _base_dir / CLIENT_ARCHIVE_NAME; }
    std::string at(const fs::path& relative) const { return (_base_dir / relative).string(); }

    // Declared before _base_dir, which is built from it: members are initialised in the order of
    // their declaration.
    TempDir _base;
    TempDir _logs;
    // The space in the name puts a path with a space through each step of the installation.
    const fs::path _base_dir = _base / "Vireth Game";
};

TEST_F(ClientSetupTest, SuccessLogsEveryStepInOrderAndRemovesTheArchive) {
    const std::string url = serve(GOOD_CLIENT);
    // An older main.exe is in the way, so success also means replacing a file that exists.
    write_file(_base_dir / "main.exe", "MZ old game");  // an earlier installation's
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    // One callback serves both download and extraction, so their reports end up in the same list,
    // those of the extraction last.
    const ProgressCallback record = [&](std::int64_t current, std::int64_t total) {
        progress.emplace_back(current, total);
    };

    EXPECT_EQ(install_client(url, _base_dir, record, record, digest_of_served(url)), Outcome::ok());

    const auto size = fs::file_size(served_file(url));
    // ElementsAre allows no extra line and no other order. The order carries the guarantee that
    // failures rely on: files are extracted into the incoming folder and main.exe is verified
    // there, and the client is moved into place after that. The archive is removed last.
    EXPECT_THAT(
        logged(),
        ElementsAre(
            "INFO Starting client installation...", "INFO Step 1/4: Downloading client...",
            "INFO Downloading game client from: " + url, "INFO Downloading: " + url,
            "INFO Destination: " + zip_path().string(),
            "INFO The room " + url +
                " takes unpacked cannot be known before it arrives: the server takes no ranges; "
                "checking room for the archive alone",
            StartsWith("INFO Download size: "),
            "INFO Download complete: " + zip_path().string() + " (" +
                format_thousands(static_cast<std::int64_t>(size)) + " bytes)",
            "INFO Client download complete: " + zip_path().string(),
            "INFO Step 2/4: Extracting client...",
            "INFO Extracting client to: " + _base_dir.string(),
            "INFO Extracting: " + zip_path().string(),
            "INFO Target: " + incoming_client(_base_dir).string(), "INFO Extracting 3 files...",
            "INFO Extraction complete: " + zip_path().string() + " (3 files)",
            "INFO Client extraction complete", "INFO Step 3/4: Verifying installation...",
            "INFO Verified: " + (incoming_client(_base_dir) / "main.exe").string(),
            "INFO Client moved into place: " + _base_dir.string(), "INFO Step 4/4: Cleaning up...",
            "INFO Removed: " + zip_path().string(), "INFO Client installation complete!"));
    EXPECT_FALSE(fs::exists(zip_path()));
    EXPECT_FALSE(fs::exists(staging_folder(_base_dir)));
    EXPECT_EQ(read_file(_base_dir / "main.exe"), "MZ new game");
    EXPECT_EQ(read_file(_base_dir / "data" / "level1.pak"), "pak");
    ASSERT_FALSE(progress.empty());
    // The last report is the extraction's, counted in files and not in bytes: 3 of 3.
    EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{3}, std::int64_t{3}));
}

// The record lists what the install placed, each file with the size and CRC-32 the extraction
// checked, and the archive it came from; the player's files beside the client are not in it.
TEST_F(ClientSetupTest, RecordsEveryFileItPlacedAndTheArchive) {
    // Four kinds of entry that a record could get wrong: a folder, which is no file; two names for
    // one file that differ in case and slashes; and a file that would take the record's own name.
    // Two files are left to be recorded.
    const std::string url =
        serve({{"entries",
                {entry("main.exe", "MZ new game"),
                 {{"name", "data/"}, {"folder", true}},
                 entry("data/level1.pak", "pak"),
                 entry("Data\\Level1.pak", "PAK, again"),
                 entry("virethclient.record", "an entry named like the record")}}});
    // Lies in the game folder but not in the archive; a record made by listing the folder would
    // wrongly contain it.
    write_file(_base_dir / "settings.cfg", "the player's settings");

    ASSERT_EQ(install_client(url, _base_dir, {}, {}, digest_of_served(url)), Outcome::ok());

    const std::optional<ClientRecord> record = read_client_record(_base_dir);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->archive.url, url);
    EXPECT_EQ(record->archive.length, fs::file_size(served_file(url)));
    EXPECT_EQ(record->archive.sha256, digest_of_served(url));
    // Computes the expected value with zlib, independently of the installer. 0 is the starting
    // value for a new CRC-32.
    const auto crc = [](const std::string& text) {
        return static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    };
    // Two entries for one file (as Windows compares names): the later one is what lies there.
    EXPECT_THAT(record->files, ElementsAre(RecordedFile{"main.exe", 11, crc("MZ new game")},
                                           RecordedFile{"Data/Level1.pak", 10, crc("PAK, again")}));
}

// Every file below the base directory with its content: the game folder as a player has it.
std::map<std::string, std::string> game_folder(const fs::path& base_dir) {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(base_dir)) {
        if (!item.is_directory()) {
            // Paths are made relative and given forward slashes, so the keys look the same on each
            // platform and do not depend on where the temporary folder is.
            files[item.path().lexically_relative(base_dir).generic_string()] =
                read_file(item.path());
        }
    }
    return files;
}

// A client that fails any step, against a game folder with a working client in it: what is
// returned, whether the archive's deletion is logged, and that the game folder afterwards is
// byte for byte what it was.
struct FailureCase {
    const char* label;
    nlohmann::json recipe;
    bool wrong_digest;
    // Compared in full through Outcome::failed, so it has to be the exact text.
    const char* message;
    bool removed_line;  // the archive's deletion is logged

    friend std::ostream& operator<<(std::ostream& stream, const FailureCase& c) {
        return stream << c.label;
    }
};

class ClientFailure : public ClientSetupTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    void SetUp() override {
        ClientSetupTest::SetUp();
        // The old files share names with those in the recipes but not their content, so a single
        // file replaced too early is noticed. config.json is in none of the archives and stands
        // for what the player added.
        write_file(_base_dir / "main.exe",
                   "MZ the working game " + test_support::pattern_bytes(5000));
        write_file(_base_dir / "data" / "level1.pak", "the working level");
        write_file(_base_dir / "config.json", "{}");
    }
};

TEST_P(ClientFailure, LeavesTheWorkingGameAsItWas) {
    const FailureCase& c = GetParam();
    const std::string url = serve(c.recipe);
    // 64 times "a" has the length of a SHA-256 in hex, so it is refused for not matching and not
    // for its form.
    const std::string digest = c.wrong_digest ? std::string(64, 'a') : digest_of_served(url);
    const auto before = game_folder(_base_dir);

    EXPECT_EQ(install_client(url, _base_dir, {}, {}, digest), Outcome::failed(c.message));

    // The listing covers the files below the game folder, so besides changes to the old client it
    // also finds files left behind by a half-finished extraction.
    EXPECT_EQ(game_folder(_base_dir), before);
    EXPECT_FALSE(fs::exists(zip_path()));
    const auto lines = logged();
    // After a failed download the archive is gone as well, but without this line in the log. The
    // line belongs to failures after the archive had arrived.
    if (c.removed_line) {
        EXPECT_THAT(lines, Contains("INFO Removed: " + zip_path().string()));
    } else {
        EXPECT_THAT(lines, Not(Contains(StartsWith("INFO Removed: "))));
    }
    EXPECT_THAT(lines, Not(Contains("INFO Client installation complete!")));
}

// Shared by the table below and by the tests for a full disk and a stop, since the player gets the
// same message whatever broke the extraction.
const char* const EXTRACTION_FAILED = "Extraction failed: Failed to extract game client";

// Each row but the first passes the right digest and so gets beyond the download.
// MainOnlyInASubfolder unpacks without trouble and fails at verification, as main.exe is not at
// the top. In DamagedLaterEntry two good files are extracted before the bad CRC-32 is met, which
// shows that files already unpacked do not reach the game folder.
INSTANTIATE_TEST_SUITE_P(
    Steps, ClientFailure,
    ::testing::Values(
        FailureCase{"DigestMismatch", GOOD_CLIENT, true,
                    "Download failed: Failed to download game client", false},
        FailureCase{"MainOnlyInASubfolder",
                    {{"entries", {entry("Client/main.exe", "MZ"), entry("readme.txt", "hi")}}},
                    false,
                    "Verification failed: main.exe not found",
                    true},
        FailureCase{"DamagedMainExe",
                    {{"entries",
                      {{{"name", "main.exe"}, {"pattern", 246000}, {"bad_crc", true}},
                       entry("data/level1.pak", "new level")}}},
                    false,
                    EXTRACTION_FAILED,
                    true},
        FailureCase{"DamagedLaterEntry",
                    {{"entries",
                      {entry("main.exe", "MZ new game"),
                       entry("data/level1.pak", "new level"),
                       {{"name", "data/level2.pak"}, {"pattern", 5000}, {"bad_crc", true}}}}},
                    false,
                    EXTRACTION_FAILED,
                    true},
        FailureCase{"BrokenDeflate",
                    {{"entries",
                      {entry("main.exe", "MZ new game"),
                       {{"name", "data/level1.pak"},
                        {"pattern", 5000},
                        {"method_id", 8},
                        {"precompressed_hex", "ffffffffffffffff"}}}}},
                    false,
                    EXTRACTION_FAILED,
                    true},
        FailureCase{
            "Truncated",
            {{"entries",
              {entry("main.exe", "MZ new game"), {{"name", "big.pak"}, {"pattern", 200000}}}},
             {"truncate", 0.6}},
            false,
            EXTRACTION_FAILED,
            true}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(ClientSetupTest, FullDiskLeavesTheWorkingGameAsItWas) {
    // The small disk is mounted over the game folder, so files written there earlier would be
    // hidden: the old client has to be written after this line.
    test_support::SmallTmpfs disk(_base_dir, 256 * 1024);
    // Mounting needs rights that many test machines do not grant, so the test is skipped there and
    // not failed.
    if (!disk.mounted()) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.error() << ")";
    }
    write_file(_base_dir / "main.exe", "MZ the working game");
    const auto before = game_folder(_base_dir);
    // Packs to a few kilobytes, which the download stores; unpacked it cannot fit.
    const std::string url =
        serve({{"entries",
                {entry("main.exe", "MZ new game"),
                 {{"name", "data.pak"}, {"pattern", 1 << 20}, {"method", "deflated"}}}}});

    EXPECT_EQ(install_client(url, _base_dir), Outcome::failed(EXTRACTION_FAILED));
    EXPECT_EQ(game_folder(_base_dir), before);
}

TEST_F(ClientSetupTest, StopDuringExtractionLeavesTheWorkingGameAsItWas) {
    write_file(_base_dir / "main.exe", "MZ the working game");
    const auto before = game_folder(_base_dir);
    const std::string url = serve(GOOD_CLIENT);
    StopSource source;
    // Asks for the stop at the first report of the extraction's progress. It is passed as the
    // second callback and the download gets none, so the stop cannot come before the archive is
    // complete.
    const ProgressCallback stop_after_first = [&](std::int64_t, std::int64_t) {
        source.request_stop();
    };

    // A stop is reported like any other failed extraction; the outcome does not set it apart.
    EXPECT_EQ(install_client(url, _base_dir, {}, stop_after_first, {}, source.get_token()),
              Outcome::failed(EXTRACTION_FAILED));
    EXPECT_EQ(game_folder(_base_dir), before);
}

// Ordinary users may write the game folder of an installer that runs with administrator rights:
// a link planted at the staging folder must not turn the installer's emptying and writing of
// that folder against the folder it points to.
TEST_F(ClientSetupTest, LinkAtTheStagingFolderIsRemovedAsALinkNeverFollowed) {
    // Beside the game folder and not inside it, so what happens to it can be checked separately.
    const fs::path elsewhere = _base / "elsewhere";
    write_file(elsewhere / "precious.txt", "not the installer's");
    std::error_code link_error;
    // The form with an error code does not throw, so a system that refuses to create links leads
    // to a skipped test.
    fs::create_directory_symlink(elsewhere, staging_folder(_base_dir), link_error);
    if (link_error) {
        GTEST_SKIP() << "this system cannot create symbolic links";
    }
    const auto elsewhere_before = game_folder(elsewhere);

    EXPECT_EQ(install_client(serve(GOOD_CLIENT), _base_dir), Outcome::ok());

    // Emptying the staging folder through the link would have deleted precious.txt, and extracting
    // through it would have added the client's files here.
    EXPECT_EQ(game_folder(elsewhere), elsewhere_before);
    EXPECT_EQ(read_file(_base_dir / "main.exe"), "MZ new game");
    // symlink_status looks at the link itself. Plain exists would follow it and report a link
    // whose target is gone as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(staging_folder(_base_dir))));
    EXPECT_THAT(logged(),
                Contains("WARNING Removed a link at " + staging_folder(_base_dir).string() +
                         ": the installer's own folders are never followed"));
}

TEST_F(ClientSetupTest, FileWhereTheClientHasAFolderFailsBeforeAnythingMoves) {
    write_file(_base_dir / "main.exe", "MZ the working game");
    // The client needs a folder of this name for data/level1.pak, and replacing the file with one
    // would destroy something of the player's.
    write_file(_base_dir / "data", "a file named like the client's folder");
    const auto before = game_folder(_base_dir);
    const std::string url = serve(GOOD_CLIENT);

    const Outcome outcome = install_client(url, _base_dir);
    EXPECT_FALSE(outcome.success);
    // The prefix is enough here; what follows it is left open by this test.
    EXPECT_THAT(outcome.error, StartsWith("Installation failed: "));
    // main.exe could have been replaced without trouble, yet it must keep its old content: the
    // conflict over "data" holds back the whole client.
    EXPECT_EQ(game_folder(_base_dir), before);
}

TEST_F(ClientSetupTest, VerificationLooksOnlyForMainAtTheTop) {
    write_file(_base_dir / "Launcher.exe", "MZ");
    // A main.exe one folder further down must not count, or an archive with an extra top folder
    // would be installed where the game cannot be started from.
    write_file(_base_dir / "Client" / "main.exe", "MZ");
    EXPECT_FALSE(verify_client(_base_dir));
    EXPECT_THAT(logged(),
                ElementsAre("ERROR main.exe not found after extraction: " + at("main.exe")));
}

TEST_F(ClientSetupTest, ExtractingWithoutAnArchiveNamesTheMissingFile) {
    const std::string message = "Client ZIP not found: " + zip_path().string();
    // extract_client looks for the archive under its fixed name in the game folder. The same text
    // is returned and logged, so the log explains the failure without the caller's help.
    EXPECT_EQ(extract_client(_base_dir), Outcome::failed(message));
    EXPECT_THAT(logged(), ElementsAre("ERROR " + message));
}

TEST_F(ClientSetupTest, ArchiveDeletionIsTrueWhenNothingIsThereAndLogsNothing) {
    // True means that no archive is left, not that one was deleted, so cleaning up twice is no
    // failure.
    EXPECT_TRUE(cleanup_client_zip(_base_dir));
    EXPECT_THAT(logged(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace vireth::client_setup
