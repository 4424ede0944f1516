// The download and extract subcommands of vireth-engine, run as a support person would.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/game_folder_lock.h"
#include "engine/core/logger.h"
#include "engine/transfer/downloader.h"
#include "engine/transfer/sha256_hasher.h"
#include "support/file_system_faults.h"
#include "support/generated_bytes.h"
#include "support/https_test_server.h"
#include "support/log_reader.h"
#include "support/process_runner.h"
#include "support/program_streams.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

namespace vireth {
namespace {

using test_support::HttpsTestServer;
using test_support::log_messages;
using test_support::read_file;
using test_support::run_program;
using test_support::TempDir;
using ::testing::Contains;

// Initialising this constant registers the HTTPS server's environment before main runs, which is
// early enough for GoogleTest to set it up ahead of the first test. GoogleTest owns and deletes
// the registered object, so the pointer kept here must never be deleted. The tests reach the
// server through HttpsTestServer::get() instead.
const auto* const SERVER_ENVIRONMENT =
    ::testing::AddGlobalTestEnvironment(new test_support::HttpsTestServerEnvironment);

// GoogleTest builds a new fixture object for each test, so every test below works in a base folder
// of its own and may reuse names such as file.bin or game. Only the server and the folder it
// serves are shared between tests.
class TransferCommands : public ::testing::Test {
protected:
    // Runs the built command-line tool as a separate process, so the tests see what a user sees:
    // exit code, output and the files left behind. Tests that need standard error on its own, or
    // an extra environment variable, call the support functions directly.
    test_support::ProcessResult run(const std::vector<std::string>& arguments) {
        return run_program(VIRETH_ENGINE_TOOL, arguments);
    }
    TempDir _base;
};

TEST_F(TransferCommands, DownloadReportsResultAndProgress) {
    // The log goes to the base folder because the test reads it back there afterwards.
    const auto result = run({"download", HttpsTestServer::get().url("/_test/bytes/3000"),
                             (_base / "file.bin").string(), "--log-dir", _base.path().string()});
    EXPECT_EQ(result.exit_code, 0);
    // How many pieces the body arrives in is up to the network.
    EXPECT_THAT(result.output, ::testing::MatchesRegex("result: True\nprogress calls: [1-9][0-9]*\n"
                                                       "last progress: \\(3000, 3000\\)\n"));
    EXPECT_EQ(read_file(_base / "file.bin"), test_support::pattern_bytes(3000));
    // The log gives the size twice, with thousands separators and in megabytes to two decimals:
    // 3000 bytes are about 0.003 MB, hence 0.00.
    EXPECT_THAT(log_messages(_base / LOG_FILE_NAME),
                Contains("INFO Download size: 3,000 bytes (0.00 MB)"));
}

TEST_F(TransferCommands, FailedDownloadExitsWithOne) {
    // An error status brings no file content, so the progress callback must not be called at all:
    // the output has zero calls and "none" in place of a last report.
    const auto result = run({"download", HttpsTestServer::get().url("/_test/status/404"),
                             (_base / "file.bin").string(), "--timeout", "5"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.output,
              "result: False\nprogress calls: 0\nlast progress: none\nerror: HTTP error: 404\n");
}

// A download the network broke off is continued by the next run of the command, which fetches
// only the rest; the destination waits for the whole file.
TEST_F(TransferCommands, DownloadContinuesWhatAnEarlierRunKept) {
    // The id gives this test its own count on the server. The server breaks the connection after
    // 250000 of the 600000 bytes, and does so once, so the next request for the same id can
    // finish.
    const std::string address =
        HttpsTestServer::get().url("/_test/ranged/600000?id=tool-resume&drop=250000&drops=1");
    const auto dest = _base / "file.bin";
    // A file already at the destination shows whether a broken download touches it: it must
    // survive the first run and be replaced by the second.
    test_support::write_file(dest, "the old file");
    const std::string digest = sha256_hex(test_support::pattern_bytes(600000));
    // One attempt per run is essential. The server drops the connection only once, so a second
    // attempt inside this run would finish the file and leave nothing for the next run to
    // continue.
    const auto first =
        run({"download", address, dest.string(), "--attempts", "1", "--sha256", digest});
    EXPECT_EQ(first.exit_code, 1);
    EXPECT_EQ(read_file(dest), "the old file");
    // The command is the same as before, digest included, so what differs is the partial file the
    // first run left next to the destination.
    const auto second =
        run({"download", address, dest.string(), "--attempts", "1", "--sha256", digest});
    EXPECT_EQ(second.exit_code, 0) << second.output;
    EXPECT_EQ(read_file(dest), test_support::pattern_bytes(600000));
    // The server reports how many bytes it has sent for an id, and the tool itself is used to
    // fetch that number into a text file.
    test_support::ProcessResult served =
        run({"download", HttpsTestServer::get().url("/_test/served?id=tool-resume"),
             (_base / "served.txt").string()});
    // The count covers both runs: 250000 bytes before the break and the remaining 350000 after it
    // make 600000. Starting over would have made 250000 + 600000 = 850000.
    EXPECT_EQ(read_file(_base / "served.txt"), "600000") << "only the rest was fetched again";
    // Both helper files beside the destination, the partial content and the notes for resuming it,
    // must go once the download is complete.
    EXPECT_FALSE(std::filesystem::exists(_base / "file.bin.part"));
    EXPECT_FALSE(std::filesystem::exists(_base / "file.bin.resume"));
}

// Without a configured digest, the next run continues a part when its bytes still have the
// digest this user's installer recorded, in a folder of the user's own, as it kept them; a part
// whose bytes someone else wrote, in the game folder anyone may write, is fetched again whole.
TEST_F(TransferCommands, WithoutADigestAnEarlierRunsOwnPartIsContinuedAndAPlantedOneIsNot) {
    // Pointing XDG_STATE_HOME into the test's folder keeps the recorded digests away from the real
    // user's state. Both runs of a case must get the same value, or the second could not find what
    // the first recorded.
    const std::vector<std::string> own_state = {"XDG_STATE_HOME=" + (_base / "state").string()};
    // Asks the server how many bytes it has sent for an id. It runs without the private state
    // folder, and each id is written to its own text file, so one case cannot read the other's
    // count.
    const auto served = [&](const std::string& id) {
        run({"download", HttpsTestServer::get().url("/_test/served?id=" + id),
             (_base / (id + ".txt")).string()});
        return read_file(_base / (id + ".txt"));
    };
    for (const bool planted : {false, true}) {
        // Each case has its own id, because the server counts bytes and spends its single dropped
        // connection per id. With a shared one, the second case would never be interrupted.
        const std::string id = planted ? "tool-planted" : "tool-own-part";
        const std::string address =
            HttpsTestServer::get().url("/_test/ranged/600000?id=" + id + "&drop=250000&drops=1");
        const auto dest = _base / (id + ".bin");
        EXPECT_EQ(run_program(VIRETH_ENGINE_TOOL,
                              {"download", address, dest.string(), "--attempts", "1"}, own_state)
                      .exit_code,
                  1);
        // The engine's own function gives the partial file's path, so the test does not depend on
        // how that name is built.
        const auto partial = partial_download_path(dest);
        // An assertion that ends the test here, because the planted replacement must have exactly
        // this length for the rest to mean anything.
        ASSERT_EQ(std::filesystem::file_size(partial), 250000u);
        if (planted) {
            // The replacement is as long as the genuine part, so its size gives nothing away. Only
            // comparing the bytes with the recorded digest can tell the two apart.
            test_support::write_file(partial, std::string(250000, 'x'));
        }
        const auto second = run_program(
            VIRETH_ENGINE_TOOL, {"download", address, dest.string(), "--attempts", "1"}, own_state);
        EXPECT_EQ(second.exit_code, 0) << second.output;
        EXPECT_EQ(read_file(dest), test_support::pattern_bytes(600000));
        // Both runs are counted. The installer's own part costs 250000 + 350000 = 600000 bytes. A
        // planted part is thrown away, so the second run fetches everything: 250000 + 600000 =
        // 850000.
        EXPECT_EQ(served(id), planted ? "850000" : "600000") << id;
        EXPECT_FALSE(std::filesystem::exists(partial));
    }
    // Checked after the loop, so it covers both cases: the record must go whether the part was
    // continued or discarded.
    EXPECT_TRUE(std::filesystem::is_empty(_base / "state" / "vireth" / "kept-parts"))
        << "a finished download leaves no digest behind";
}

TEST_F(TransferCommands, DigestMismatchFailsTheDownload) {
    // The value has the 64 hex digits of a SHA-256 digest, so this exercises the comparison with
    // the bytes that arrived and not the refusal of a malformed option.
    const auto result = run({"download", HttpsTestServer::get().url("/_test/bytes/10"),
                             (_base / "file.bin").string(), "--sha256", std::string(64, '0')});
    EXPECT_EQ(result.exit_code, 1);
    // A file that fails its check must not appear under its final name, where something else could
    // take it for a good one.
    EXPECT_FALSE(std::filesystem::exists(_base / "file.bin"));
}

TEST_F(TransferCommands, ExtractReportsEveryEntry) {
    // The folder has an entry of its own in the archive, so there are three entries although only
    // two are files.
    test_support::make_zip(_base / "a.zip", {{"entries",
                                              {{{"name", "d/"}, {"folder", true}},
                                               {{"name", "d/x.txt"}, {"text", "x"}},
                                               {{"name", "y.txt"}, {"text", "y"}}}}});
    const auto result = run({"extract", (_base / "a.zip").string(), (_base / "out").string()});
    EXPECT_EQ(result.exit_code, 0);
    // Progress is counted in archive entries and not in bytes, and the folder entry counts too:
    // one call for each of the three, the last being (3, 3).
    EXPECT_EQ(result.output, "result: True\nprogress calls: 3\nlast progress: (3, 3)\n");
    EXPECT_EQ(read_file(_base / "out" / "d" / "x.txt"), "x");
}

TEST_F(TransferCommands, ExtractOfMissingArchiveExitsWithOne) {
    // With no archive to open, the number of entries is never known, so no progress may be
    // reported before the failure.
    const auto result = run({"extract", (_base / "none.zip").string(), (_base / "out").string()});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.output, "result: False\nprogress calls: 0\nlast progress: none\n");
}

TEST_F(TransferCommands, InstallClientReportsSuccessOrTheFailedStep) {
    // The served folder is shared by the whole test program, so the archive gets a name that no
    // other test writes.
    test_support::make_zip(HttpsTestServer::get().serve_dir() / "tool-client.zip",
                           {{"entries", {{{"name", "main.exe"}, {"text", "MZ"}}}}});
    const std::string url = HttpsTestServer::get().url("/tool-client.zip");
    // The space in the folder name is deliberate test data: the path has to survive as one
    // argument and appear whole wherever the tool uses it.
    const std::filesystem::path game_dir = _base / "Vireth Game";
    std::filesystem::create_directories(game_dir);

    const auto installed =
        run({"install-client", url, game_dir.string(), "--log-dir", _base.path().string()});
    EXPECT_EQ(installed.output, "result: True\n");
    EXPECT_EQ(installed.exit_code, 0);
    EXPECT_EQ(read_file(game_dir / "main.exe"), "MZ");
    // The archive is only a means to the installed files and must be gone from the game folder
    // after a successful install.
    EXPECT_FALSE(std::filesystem::exists(game_dir / "virethclient.zip"));
    EXPECT_THAT(log_messages(_base / LOG_FILE_NAME),
                Contains("INFO Client installation complete!"));

    // The same address and folder as before, but with a digest the archive cannot meet. The report
    // has to name the step that failed and then give the player a reason in plain words.
    const auto mismatch =
        run({"install-client", url, game_dir.string(), "--sha256", std::string(64, '0')});
    EXPECT_EQ(mismatch.output,
              "result: False\nerror: Download failed: Failed to download game client\n"
              "reason: the download arrived damaged or incomplete. Try again\n");
    EXPECT_EQ(mismatch.exit_code, 1);
}

// --mirror, given once per mirror: a main address that has not got the file hands the download
// and the client's install to the mirrors, in the order given, and the client's record keeps
// the main address.
TEST_F(TransferCommands, DownloadAndInstallClientTakeTheArchiveFromTheMirrors) {
    // This address answers 404 and stands for a main server that does not have the file yet.
    const std::string lagging = HttpsTestServer::get().url("/_test/status/404");
    // The first mirror fails as well, with 410, so success requires going on to the second one.
    // Trying only the first mirror would not be enough.
    const auto downloaded =
        run({"download", lagging, (_base / "file.bin").string(), "--mirror",
             HttpsTestServer::get().url("/_test/status/410"), "--mirror",
             HttpsTestServer::get().url("/_test/bytes/3000"), "--log-dir", _base.path().string()});
    EXPECT_EQ(downloaded.exit_code, 0) << downloaded.output;
    EXPECT_EQ(read_file(_base / "file.bin"), test_support::pattern_bytes(3000));
    // The log names the address that finally delivered, which is the last of the three tried, so
    // support can tell which server a file came from.
    EXPECT_THAT(
        log_messages(_base / LOG_FILE_NAME),
        Contains("INFO Downloaded from " + HttpsTestServer::get().url("/_test/bytes/3000")));

    // The text inside main.exe differs from that of the other archives, so finding it in the game
    // folder proves which archive was installed.
    test_support::make_zip(HttpsTestServer::get().serve_dir() / "mirrored-client.zip",
                           {{"entries", {{{"name", "main.exe"}, {"text", "MZ mirrored"}}}}});
    const std::filesystem::path game_dir = _base / "Vireth";
    std::filesystem::create_directories(game_dir);
    const auto installed = run({"install-client", lagging, game_dir.string(), "--mirror",
                                HttpsTestServer::get().url("/mirrored-client.zip")});
    EXPECT_EQ(installed.output, "result: True\n");
    EXPECT_EQ(read_file(game_dir / "main.exe"), "MZ mirrored");
    // The record must hold the address the command was given, even though that address only ever
    // answered 404 and the bytes came from a mirror.
    EXPECT_THAT(read_file(game_dir / "virethclient.record"), ::testing::HasSubstr(lagging));
}

// An administrator's share of archives, and a file: address, stand in for the server.
TEST_F(TransferCommands, InstallClientTakesTheArchiveFromTheSourceOrAFileAddress) {
    const std::filesystem::path share = _base / "share";
    test_support::make_zip(share / "virethclient.zip",
                           {{"entries", {{{"name", "main.exe"}, {"text", "MZ shared"}}}}});
    const std::filesystem::path from_share = _base / "From Share";
    const std::filesystem::path from_address = _base / "From Address";
    std::filesystem::create_directories(from_share);
    std::filesystem::create_directories(from_address);

    // The address points to a port that is not the test server's, so the install can succeed only
    // by taking the archive from the folder given with --source.
    const auto shared = run({"install-client", "https://127.0.0.1:9/virethclient.zip",
                             from_share.string(), "--source", share.string()});
    EXPECT_EQ(shared.output, "result: True\n");
    EXPECT_EQ(read_file(from_share / "main.exe"), "MZ shared");

    const auto addressed = run({"install-client", "file://" + (share / "virethclient.zip").string(),
                                from_address.string()});
    EXPECT_EQ(addressed.output, "result: True\n");
    EXPECT_EQ(read_file(from_address / "main.exe"), "MZ shared");
    // Unlike an archive the installer downloaded itself, which it deletes after unpacking, the
    // administrator's file must be left in place.
    EXPECT_TRUE(std::filesystem::exists(share / "virethclient.zip"));
}

// A real small disk: the client archive fits, the archive with the client it unpacks to does
// not, and the command says so with the numbers before the download begins.
TEST_F(TransferCommands, InstallClientOnADiskWithoutRoomNamesTheNumbers) {
    const std::filesystem::path game_dir = _base / "Vireth Game";
    // 5 << 19 is 2621440 bytes, or 2.5 MiB. The unpacked files take 1500002 of them, so an archive
    // of more than 1121438 bytes makes the total too large while still fitting on the disk by
    // itself. Keep that relation when changing either size.
    test_support::SmallTmpfs disk(game_dir, 5 << 19);
    // Mounting a file system usually needs privileges that a build machine may not grant. The test
    // is then skipped with the reason, since a missing mount says nothing about the tool.
    if (!disk.mounted()) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.error() << ")";
    }
    test_support::make_zip(
        HttpsTestServer::get().serve_dir() / "roomy-client.zip",
        {{"entries",
          {{{"name", "main.exe"}, {"text", "MZ"}}, {{"name", "big.pak"}, {"pattern", 1500000}}}}});
    // The space needed is the archive plus what it unpacks to: its own size, the 2 bytes of
    // main.exe and the 1500000 of big.pak. Both exist side by side while the archive is being
    // unpacked.
    const auto needed =
        std::filesystem::file_size(HttpsTestServer::get().serve_dir() / "roomy-client.zip") + 2 +
        1500000;

    const auto refused =
        run({"install-client",
             HttpsTestServer::get().url("/_test/published?name=roomy-client.zip&id=roomy"),
             game_dir.string()});

    // The needed amount is known exactly and is formatted with the engine's own function. The free
    // amount depends on what the file system keeps for itself, so only its form is checked. The
    // size and path enter the pattern unescaped, where a dot also matches itself.
    EXPECT_THAT(
        refused.output,
        ::testing::MatchesRegex(
            "result: False\nerror: Download failed: Failed to download game client\n"
            "reason: Not enough disk space: " +
            format_size(needed) + " needed in " + game_dir.string() + ", [0-9.]+ [KM]B free\n"));
    EXPECT_EQ(refused.exit_code, 1);
    // The refusal has to come before the download, so not even the beginning of an archive may lie
    // in the game folder.
    EXPECT_FALSE(std::filesystem::exists(game_dir / "virethclient.zip"));
}

TEST_F(TransferCommands, VerifyNamesEachMissingOrDamagedFileAndExitsWithOne) {
    test_support::make_zip(HttpsTestServer::get().serve_dir() / "verified-client.zip",
                           {{"entries",
                             {{{"name", "main.exe"}, {"text", "MZ"}},
                              {{"name", "data/level1.pak"}, {"pattern", 5000}},
                              {{"name", "data/level2.pak"}, {"text", "level 2"}}}}});
    const std::filesystem::path game_dir = _base / "Vireth Game";
    std::filesystem::create_directories(game_dir);
    // The install writes the record that verify compares against, so without it the rest of the
    // test would be meaningless and the test ends here.
    ASSERT_EQ(run({"install-client", HttpsTestServer::get().url("/verified-client.zip"),
                   game_dir.string()})
                  .exit_code,
              0);
    // This file is in no archive and so in no record. Verify must not mention it, neither now nor
    // in the damaged runs below.
    test_support::write_file(game_dir / "screenshots" / "shot1.png", "the player's own");

    const auto whole = run({"verify", game_dir.string()});
    // An intact client produces no output at all, so a script can rely on the exit code and a
    // person sees only problems.
    EXPECT_EQ(whole.output, "");
    EXPECT_EQ(whole.exit_code, 0);

    std::string level = read_file(game_dir / "data" / "level1.pak");
    // One byte in the middle changes while the length stays at 5000, so the damage can be found
    // only by reading the content.
    level[2500] = 'X';
    test_support::write_file(game_dir / "data" / "level1.pak", level);
    std::filesystem::remove(game_dir / "data" / "level2.pak");
    const auto damaged = run({"verify", game_dir.string()});
    // The whole output is compared, so it also proves that the intact main.exe and the player's
    // screenshot are not listed.
    EXPECT_EQ(damaged.output, "damaged: data/level1.pak\nmissing: data/level2.pak\n");
    EXPECT_EQ(damaged.exit_code, 1);
    // The quick check sees sizes only: the changed byte passes it.
    const auto quick = run({"verify", "--quick", game_dir.string()});
    EXPECT_EQ(quick.output, "missing: data/level2.pak\n");
    EXPECT_EQ(quick.exit_code, 1);

    // The base folder is the parent of the game folder and holds no client record. Standard error
    // is captured separately to show that the explanation goes there, while standard output, which
    // lists files, stays empty.
    const auto unrecorded = test_support::run_with_streams(
        VIRETH_ENGINE_TOOL, {"verify", _base.path().string()}, test_support::StandardError::PIPE);
    EXPECT_EQ(unrecorded.output, "");
    EXPECT_THAT(unrecorded.errors, ::testing::HasSubstr("no record of an installed client"));
    EXPECT_EQ(unrecorded.exit_code, 1);
}

TEST_F(TransferCommands, RepairFetchesTheDamagedFilesAgainAndLeavesThePlayersOwn) {
    // Three files are installed and only one is lost later, so the repair has both something to
    // restore and something to leave alone.
    test_support::make_zip(HttpsTestServer::get().serve_dir() / "repaired-client.zip",
                           {{"entries",
                             {{{"name", "main.exe"}, {"text", "MZ"}},
                              {{"name", "data/level1.pak"}, {"pattern", 5000}},
                              {{"name", "data/level2.pak"}, {"text", "level 2"}}}}});
    const std::string url =
        HttpsTestServer::get().url("/_test/published?name=repaired-client.zip&id=repair-command");
    const std::filesystem::path game_dir = _base / "Vireth Game";
    std::filesystem::create_directories(game_dir);
    ASSERT_EQ(run({"install-client", url, game_dir.string()}).exit_code, 0);
    // The player's own file is added after the install, so the record does not know it. Repair
    // must not take an unknown file for a leftover.
    test_support::write_file(game_dir / "screenshots" / "shot1.png", "the player's own");
    std::filesystem::remove(game_dir / "data" / "level2.pak");

    const auto repaired = run({"repair", url, game_dir.string()});
    EXPECT_EQ(repaired.output, "result: True\n");
    EXPECT_EQ(repaired.exit_code, 0);
    EXPECT_EQ(read_file(game_dir / "data" / "level2.pak"), "level 2");
    EXPECT_EQ(read_file(game_dir / "screenshots" / "shot1.png"), "the player's own");
    // Verify reads the folder again independently of what repair reported, so this confirms that
    // all recorded files, and not just the restored one, match the record.
    EXPECT_EQ(run({"verify", game_dir.string()}).exit_code, 0);

    // Repair depends on the record to know what belongs to the client. In the base folder there is
    // none, and the command has to say so instead of installing a client there.
    const auto unrecorded = run({"repair", url, _base.path().string()});
    EXPECT_THAT(unrecorded.output,
                ::testing::HasSubstr("error: Repair failed: no record of the installed client"));
    EXPECT_EQ(unrecorded.exit_code, 1);
}

TEST_F(TransferCommands, InstallClientOnAnInstalledClientUpdatesOnlyWhatDiffers) {
    // The path is kept because the same served file is replaced later: the address stays the same
    // while its content moves on to the next release.
    const std::filesystem::path archive = HttpsTestServer::get().serve_dir() / "updated-client.zip";
    test_support::make_zip(archive, {{"entries",
                                      {{{"name", "main.exe"}, {"text", "MZ 1.0"}},
                                       {{"name", "data/kept.pak"}, {"pattern", 5000}},
                                       {{"name", "data/dropped.pak"}, {"text", "old"}}}}});
    const std::string url =
        HttpsTestServer::get().url("/_test/published?name=updated-client.zip&id=update-command");
    const std::filesystem::path game_dir = _base / "Vireth Game";
    std::filesystem::create_directories(game_dir);
    ASSERT_EQ(run({"install-client", url, game_dir.string()}).exit_code, 0);
    test_support::write_file(game_dir / "screenshots" / "shot1.png", "the player's own");
    // Each way a file can differ between releases occurs once: main.exe changes, kept.pak stays,
    // dropped.pak is gone and added.pak is new. Both versions of main.exe are 6 bytes long, so
    // comparing sizes would miss the change.
    test_support::make_zip(archive, {{"entries",
                                      {{{"name", "main.exe"}, {"text", "MZ 1.1"}},
                                       {{"name", "data/kept.pak"}, {"pattern", 5000}},
                                       {{"name", "data/added.pak"}, {"text", "new"}}}}});

    const auto updated =
        run({"install-client", url, game_dir.string(), "--log-dir", _base.path().string()});
    EXPECT_EQ(updated.output, "result: True\n");
    EXPECT_EQ(updated.exit_code, 0);
    EXPECT_EQ(read_file(game_dir / "main.exe"), "MZ 1.1");
    EXPECT_EQ(read_file(game_dir / "data" / "added.pak"), "new");
    // A file the old release brought and the new one lacks is removed. The screenshot below is
    // also absent from the new archive but must stay, because no release ever brought it.
    EXPECT_FALSE(std::filesystem::exists(game_dir / "data" / "dropped.pak"));
    EXPECT_EQ(read_file(game_dir / "screenshots" / "shot1.png"), "the player's own");
    // Two new or changed files are main.exe and added.pak, and the one removed is dropped.pak. The
    // unchanged kept.pak must not be counted.
    EXPECT_THAT(log_messages(_base / LOG_FILE_NAME),
                Contains("INFO Client updated: 2 files new or changed, 1 removed"));
    // Passes only if the record was renewed with the update: the old one would call main.exe
    // damaged and dropped.pak missing.
    EXPECT_EQ(run({"verify", game_dir.string()}).exit_code, 0);
}

// Every file below `folder` with its content, but for the lock that an installer working there
// holds, which is its own.
std::map<std::string, std::string> files_below(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    // The iterator throws when the folder does not exist, which fails the calling test. It does
    // not descend into linked folders below, but a link given as the folder itself is followed.
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        // Folders are left out as well, so two trees that differ only in empty folders compare as
        // equal.
        if (!item.is_directory() && item.path().filename() != GAME_FOLDER_LOCK_NAME) {
            // Keys are relative with forward slashes, such as data/level1.pak, so maps taken at
            // different times or written by hand can be compared directly.
            files[item.path().lexically_relative(folder).generic_string()] = read_file(item.path());
        }
    }
    return files;
}

TEST_F(TransferCommands, DamagedClientArchiveNeverReplacesAWorkingGame) {
    // The first entry is sound and the second has a wrong checksum. An installer that unpacked
    // straight into the game folder in archive order would already have overwritten main.exe when
    // it met the damage.
    test_support::make_zip(
        HttpsTestServer::get().serve_dir() / "damaged-client.zip",
        {{"entries",
          {{{"name", "main.exe"}, {"pattern", 246000}, {"method", "deflated"}},
           {{"name", "data/level1.pak"}, {"pattern", 5000}, {"bad_crc", true}}}}});
    const std::filesystem::path game_dir = _base / "Vireth Game";
    test_support::write_file(game_dir / "main.exe", "MZ the working game");
    test_support::write_file(game_dir / "data" / "level1.pak", "the working level");
    // Taken before the command runs, so the comparison at the end covers the old files as well as
    // anything new left behind, such as an archive or a staging folder.
    const auto before = files_below(game_dir);

    const auto result = run(
        {"install-client", HttpsTestServer::get().url("/damaged-client.zip"), game_dir.string()});
    EXPECT_EQ(result.output,
              "result: False\nerror: Extraction failed: Failed to extract game client\n"
              "reason: the downloaded client could not be unpacked. Try again; the log says what "
              "it held\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(files_below(game_dir), before);
}

// What arrived when it was no archive is what the player is told: a network's sign-in page
// is a web page to sign in at, not an archive to "try again".
TEST_F(TransferCommands, WhatArrivedInsteadOfTheClientIsNamed) {
    const struct {
        const char* name;
        const char* body;
        // The text after "reason: ". The size in the second case is that of the body served:
        // "Service temporarily unavailable" has 31 characters and its line break makes 32, so
        // changing the body means changing the number.
        std::string reason;
    } cases[] = {
        {"hotel-login.zip", "<!DOCTYPE html>\n<html><body>Sign in to Hotel Wi-Fi</body></html>\n",
         "a web page arrived instead of the archive: the network may ask you to sign in first "
         "(open a web browser to do so), then try again"},
        {"busy.zip", "Service temporarily unavailable\n",
         "the server sent a text file (32 bytes) instead of the archive. Try again; if it keeps "
         "happening, tell support"}};
    for (const auto& arrived : cases) {
        // Both bodies are served under a name ending in .zip, so the name says nothing and the
        // installer has to recognise them by their content.
        test_support::write_file(HttpsTestServer::get().serve_dir() / arrived.name, arrived.body);
        // A folder for each case keeps anything the first run leaves there from influencing the
        // second.
        const std::filesystem::path game_dir = _base / arrived.name;
        std::filesystem::create_directories(game_dir);
        const auto result =
            run({"install-client", HttpsTestServer::get().url(std::string("/") + arrived.name),
                 game_dir.string()});
        // The line breaks on both sides make sure the reason is a complete line of its own, with
        // nothing added before or after it.
        EXPECT_THAT(result.output, ::testing::HasSubstr("\nreason: " + arrived.reason + "\n"))
            << arrived.name;
        EXPECT_EQ(result.exit_code, 1);
    }
}

TEST_F(TransferCommands, InstallRuntimeRefusesAFolderNameOutsideTheBaseDirectory) {
    // The base is one level below the test's folder, so "../x" would lead to a place the test can
    // still look at and which is otherwise empty.
    const std::filesystem::path base = _base / "game";
    test_support::write_file(base / "config.json",
                             nlohmann::json{{"vcredist_folder_name", "../x"}}.dump());
    const auto result = run({"install-runtime", "vcredist", base.string()});
    EXPECT_EQ(
        result.output,
        "result: False\nerror: Invalid vcredist_folder_name '../x': not a plain folder name in "
        "the base directory\n");
    EXPECT_EQ(result.exit_code, 1);
    // No archive means that the name was refused before the download, and the next check shows
    // that nothing was created outside the base either.
    EXPECT_FALSE(std::filesystem::exists(base / "vcredist.zip"));
    EXPECT_FALSE(std::filesystem::exists(_base / "x"));
    // An unknown runtime is a mistake in the command line and exits with 2, whereas an operation
    // that was started and failed exits with 1.
    EXPECT_EQ(run({"install-runtime", "physx", base.string()}).exit_code, 2);
}

// What the runtime's folder holds when its batch file would run: exactly what the archive
// brings. A file planted there before (a DLL the elevated batch would load) is gone, and a link
// planted at the folder's name is removed as a link, never written through. The archive has no
// batch file, so the step ends before anything runs, with the folder as the batch would see it.
struct PlantedRuntimeFolder {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique.
    const char* label;
    // Chooses what is planted: a link in place of the runtime folder, or a real folder that
    // already has a file in it.
    bool as_link;
};

// Combines the shared fixture with a parameter, so the one test body below runs once for each
// planted case.
class RuntimeFolderPreparation : public TransferCommands,
                                 public ::testing::WithParamInterface<PlantedRuntimeFolder> {};

TEST_P(RuntimeFolderPreparation, HoldsExactlyWhatTheArchiveBrings) {
    test_support::make_zip(HttpsTestServer::get().serve_dir() / "plain-runtime.zip",
                           {{"entries", {{{"name", "readme.txt"}, {"text", "from the archive"}}}}});
    const std::filesystem::path base = _base / "game";
    const std::filesystem::path elsewhere = _base / "elsewhere";
    test_support::write_file(
        base / "config.json",
        nlohmann::json{{"vcredist_zip_url", HttpsTestServer::get().url("/plain-runtime.zip")}}
            .dump());
    // The folder the link leads to. Its file has to survive in both cases, which shows that
    // clearing the runtime folder did not reach through the link.
    test_support::write_file(elsewhere / "version.dll", "planted");
    if (GetParam().as_link) {
        std::filesystem::create_directory_symlink(elsewhere, base / "vcredist");
    } else {
        test_support::write_file(base / "vcredist" / "version.dll", "planted");
    }

    const auto result =
        run({"install-runtime", "vcredist", base.string(), "--log-dir", _base.path().string()});

    // The archive unpacks, but it has no batch file to run, so failure is the expected end here
    // and the folder can be examined as it was prepared.
    EXPECT_EQ(result.exit_code, 1);
    // Checked on its own because listing the files would follow a link at this path and could show
    // the right content in the wrong place.
    EXPECT_FALSE(std::filesystem::is_symlink(base / "vcredist"));
    // Comparing the full map proves both halves: the archive's file arrived, and the planted DLL
    // is no longer beside it.
    EXPECT_EQ(files_below(base / "vcredist"),
              (std::map<std::string, std::string>{{"readme.txt", "from the archive"}}));
    // Neither emptied nor written to: an installer that followed the link would have removed
    // version.dll from here or added readme.txt.
    EXPECT_EQ(files_below(elsewhere),
              (std::map<std::string, std::string>{{"version.dll", "planted"}}));
}

// The labels end the test names, as in
// Planted/RuntimeFolderPreparation.HoldsExactlyWhatTheArchiveBrings/LinkAtTheFolder, so a failure
// tells which case it was.
INSTANTIATE_TEST_SUITE_P(Planted, RuntimeFolderPreparation,
                         ::testing::Values(PlantedRuntimeFolder{"FileInTheFolder", false},
                                           PlantedRuntimeFolder{"LinkAtTheFolder", true}),
                         [](const auto& test) { return std::string(test.param.label); });

// While another installer works in the game folder, the subcommands that write there refuse
// to start and leave its download, staging folder and runtime folder as they are.
TEST_F(TransferCommands, WritingCommandsRefuseAFolderAnotherInstallerWorksIn) {
    const std::filesystem::path base = _base / "game";
    // These three files are what the commands would delete or overwrite if they started: the
    // downloaded archive, the staging folder and the unpacked runtime.
    test_support::write_file(base / "virethclient.zip", "the first installer's download");
    test_support::write_file(base / "virethclient.staging" / "incoming" / "client" / "main.exe",
                             "MZ");
    test_support::write_file(base / "vcredist" / "install_vcredist.bat", "@exit 0");
    const auto before = files_below(base);
    // This test plays the first installer. It holds the lock until the test ends, while each
    // command runs as another process and finds it taken.
    const GameFolderLock first(base);
    // If the lock had not been obtained, the refusals below would have another cause, so the test
    // stops here.
    ASSERT_FALSE(first.held_elsewhere());

    // Each list is spelled out as a vector because the type of nested braces cannot be deduced in
    // a range-based for loop.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"cleanup", base.string()},
          std::vector<std::string>{"install-runtime", "vcredist", base.string()},
          std::vector<std::string>{"install-client", HttpsTestServer::get().url("/tool-client.zip"),
                                   base.string()}}) {
        const auto result = test_support::run_with_streams(VIRETH_ENGINE_TOOL, arguments,
                                                           test_support::StandardError::PIPE);
        EXPECT_EQ(result.exit_code, 1) << arguments[0];
        // The whole of standard error is compared, so the refusal must be a single line that
        // begins with the program and the subcommand.
        EXPECT_EQ(result.errors,
                  "vireth-engine " + arguments[0] + ": " + ALREADY_RUNNING_MESSAGE + "\n");
        // Compared after every command and not once at the end, so a failure names the command
        // that touched the folder.
        EXPECT_EQ(files_below(base), before) << arguments[0];
    }
}

// A digest asked for in config.json that is not a digest stops the install before anything is
// fetched, naming the key: the installer never runs an archive unchecked because of a typo.
TEST_F(TransferCommands, MalformedConfiguredDigestFailsBeforeAnythingIsFetched) {
    const std::filesystem::path base = _base / "game";
    // Three values have the wrong type and one is text far too short for a digest. The null
    // matters most: a key that is present but null must be an error and not count as a missing
    // key, which would mean no check.
    for (const nlohmann::json& value : {nlohmann::json(42), nlohmann::json(nullptr),
                                        nlohmann::json::array(), nlohmann::json("abc")}) {
        // Rewritten for each value. The address need not lead to an archive, because the digest
        // has to be refused before anything is requested.
        test_support::write_file(
            base / "config.json",
            nlohmann::json{{"vcredist_zip_url", HttpsTestServer::get().url("/plain-runtime.zip")},
                           {"vcredist_zip_sha256", value}}
                .dump());
        const auto result = run({"install-runtime", "vcredist", base.string()});
        EXPECT_EQ(result.exit_code, 1) << value;
        // Only the beginning is fixed, up to the name of the key, since what follows may differ
        // with the value.
        EXPECT_THAT(result.output, ::testing::StartsWith("result: False\nerror: Invalid "
                                                         "vcredist_zip_sha256: "))
            << value;
        EXPECT_FALSE(std::filesystem::exists(base / "vcredist.zip")) << value;
        EXPECT_FALSE(std::filesystem::exists(base / "vcredist")) << value;
    }
}

// Ctrl-C during a long operation: the command ends within a second, with a non-zero exit code,
// and leaves nothing half-written.
class InterruptedCommand : public TransferCommands {
protected:
    struct Outcome {
        // Stays at -1 unless the process exits by itself, so a process killed by the signal can be
        // told from one that stopped with an error code.
        int exit_code = -1;
        // The time from just before the signal is sent until the ended process has been collected.
        std::chrono::steady_clock::duration after_signal{};
    };

    // Starts the tool, sends SIGINT once `ready` holds, and waits for its end.
    Outcome interrupt_when(const std::vector<std::string>& arguments,
                           const std::function<bool()>& ready) {
        // The strings must outlive the argument array built in the child, which holds pointers
        // into them. By convention the first word is the program's own path.
        std::vector<std::string> words = {VIRETH_ENGINE_TOOL};
        words.insert(words.end(), arguments.begin(), arguments.end());
        const pid_t pid = ::fork();
        // The child's side of the fork. It either becomes the tool or leaves through _exit, which
        // skips the test program's own exit handlers and buffered output. The 127 is the usual
        // shell code for a command that could not be started.
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            // execv takes modifiable character pointers and finds the end of the list by a null
            // pointer, so the array points into the words and is closed with one.
            std::vector<char*> argv;
            for (std::string& word : words) {
                argv.push_back(word.data());
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        Outcome outcome;
        // Looked at every millisecond: an extraction may be under way for a fraction of a second.
        bool became_ready = false;
        // The limit keeps a tool that ended early or never got started from hanging the test run.
        // The signal is then sent anyway, so that the child can be collected, and the check at the
        // end reports the missed moment.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(became_ready = ready()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The clock is read before the signal is sent, so none of the reaction time is lost. A
        // child that has already ended keeps its process id until waitpid collects it.
        const auto signalled = std::chrono::steady_clock::now();
        ::kill(pid, SIGINT);
        int status = 0;
        ::waitpid(pid, &status, 0);
        outcome.after_signal = std::chrono::steady_clock::now() - signalled;
        // An exit code exists only if the process ended by itself. When a signal killed it, the
        // result is -1, which no real exit code can be.
        outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Without this check, a tool that failed at once would look like one that had been
        // interrupted, since both end quickly with a non-zero code.
        EXPECT_TRUE(became_ready) << "the operation never got under way";
        return outcome;
    }

    // The tool has to catch the signal, stop its work and exit by itself within a second. Dying
    // from the signal would leave no chance to remove temporary files, so -1 is rejected with a
    // message of its own.
    static void expect_stopped(const Outcome& outcome) {
        EXPECT_NE(outcome.exit_code, 0);
        EXPECT_NE(outcome.exit_code, -1) << "ended by the signal instead of stopping";
        EXPECT_LT(outcome.after_signal, std::chrono::seconds(1));
    }

    static bool exists(const std::filesystem::path& path) { return std::filesystem::exists(path); }

    // An address whose body arrives slowly, so the download is still running when its partial file
    // is noticed and the signal is sent.
    static std::string slow_url() {
        return HttpsTestServer::get().url("/_test/drip/100000?interval=0.05");
    }
};

TEST_F(InterruptedCommand, DownloadLeavesTheOldFileAndNoTemporary) {
    const auto file = _base / "file.bin";
    test_support::write_file(file, "the old file");
    // The appearance of the partial file is the sign that the download is under way, and it is
    // also what has to be gone afterwards.
    const auto partial = partial_download_path(file);
    expect_stopped(
        interrupt_when({"download", slow_url(), file.string()}, [&] { return exists(partial); }));
    EXPECT_EQ(read_file(file), "the old file");
    // An interruption by the user removes the part, unlike a connection broken by the network,
    // after which it is kept for the next run.
    EXPECT_FALSE(exists(partial));
}

TEST_F(InterruptedCommand, ExtractionLeavesTheOldFileAndNoTemporary) {
    // 256 << 20 is 268435456 bytes, or 256 MiB, large enough that unpacking is still going on when
    // the signal arrives. A small file would be finished before the loop noticed it.
    test_support::make_zip(_base / "big.zip",
                           {{"entries", {{{"name", "big.pak"}, {"pattern", 256 << 20}}}}});
    const auto out = _base / "out";
    // This also creates the output folder, which has to exist before the tool starts: the check
    // below lists it at once and would throw if it were missing.
    test_support::write_file(out / "big.pak", "the old pack");
    // The temporary file's full name is not known here, so any file with the .part extension
    // counts as the sign that unpacking has begun.
    const auto temporary_exists = [&] {
        for (const auto& item : std::filesystem::directory_iterator(out)) {
            if (item.path().extension() == ".part") {
                return true;
            }
        }
        return false;
    };
    expect_stopped(
        interrupt_when({"extract", (_base / "big.zip").string(), out.string()}, temporary_exists));
    // The whole folder is compared, so the old pack must be intact and no temporary file may
    // remain under any name.
    EXPECT_EQ(files_below(out), (std::map<std::string, std::string>{{"big.pak", "the old pack"}}));
}

TEST_F(InterruptedCommand, InstallClientLeavesTheGameAsItWas) {
    const auto game_dir = _base / "game";
    test_support::write_file(game_dir / "main.exe", "MZ the working game");
    const auto before = files_below(game_dir);
    // The client's archive is downloaded into the game folder itself, so that is where its partial
    // file shows up.
    const auto partial = partial_download_path(game_dir / "virethclient.zip");
    expect_stopped(interrupt_when({"install-client", slow_url(), game_dir.string()},
                                  [&] { return exists(partial); }));
    // Covers the working game and any remains of the download in one comparison.
    EXPECT_EQ(files_below(game_dir), before);
}

TEST_F(InterruptedCommand, InstallRuntimeLeavesNoPartialArchive) {
    const auto base = _base / "game";
    // This command takes its address from the configuration and not from the command line, so the
    // slow one is put there.
    test_support::write_file(base / "config.json",
                             nlohmann::json{{"vcredist_zip_url", slow_url()}}.dump());
    const auto partial = partial_download_path(base / "vcredist.zip");
    expect_stopped(interrupt_when({"install-runtime", "vcredist", base.string()},
                                  [&] { return exists(partial); }));
    EXPECT_FALSE(exists(base / "vcredist.zip"));
    EXPECT_FALSE(exists(partial));
}

// ---------------------------------------------------------------------------------------------
// The live progress line on standard error

struct ProgressLineCase {
    // Names the case both in the test's name and wherever GoogleTest prints the parameter.
    const char* label;
    // Publishes what the command needs below `base` or on the server; gives its arguments.
    std::function<std::vector<std::string>(const std::filesystem::path& base)> prepare;
    std::string output;  // standard output, a regular expression
    // How each stage's line reads when it ends: its last drawing, a regular expression.
    std::vector<std::string> stage_endings;

    // GoogleTest finds this operator when it prints the parameter, and shows the label instead of
    // the raw bytes of a struct that holds a function.
    friend std::ostream& operator<<(std::ostream& stream, const ProgressLineCase& c) {
        return stream << c.label;
    }
};

// The text each line ended with: the last drawing before each line break, without the blanks
// that cover a longer drawing.
std::vector<std::string> last_drawings(const std::string& terminal) {
    // Reads the captured text as a terminal would show it: a carriage return starts the line over
    // and a line break ends it. From "\rA 10\rA 9 \n" it returns "A 9". Text after the last line
    // break is dropped, and breaks must arrive as a bare "\n", because a "\r" right before one
    // would clear the drawing.
    std::vector<std::string> drawings;
    std::string drawing;
    for (const char c : terminal) {
        if (c == '\r') {
            drawing.clear();
        } else if (c == '\n') {
            // For a line of blanks only, find_last_not_of returns npos, and adding 1 wraps it to
            // 0, so the result is an empty string.
            drawings.push_back(drawing.substr(0, drawing.find_last_not_of(' ') + 1));
            drawing.clear();
        } else {
            drawing += c;
        }
    }
    return drawings;
}

// Each case runs the same command twice, once with standard error on a pipe and once on a
// terminal, and compares what came out.
class TransferProgressLine : public TransferCommands,
                             public ::testing::WithParamInterface<ProgressLineCase> {};

// On a terminal every stage shows its line, redrawn in place and ended once; on a pipe nothing
// of it is written; standard output is the same either way.
TEST_P(TransferProgressLine, ShowsOnATerminalAndNeverOnAPipe) {
    const ProgressLineCase& c = GetParam();
    // Each run in a folder of its own: a second install-client in the same folder would update
    // the client the first one installed, with other stages.
    std::filesystem::create_directories(_base / "piped");
    std::filesystem::create_directories(_base / "watched");
    // The preparation is called anew for each run, so both get their own input files and paths.
    // The server's archive is simply written again with the same content.
    const auto piped = test_support::run_with_streams(
        VIRETH_ENGINE_TOOL, c.prepare(_base / "piped"), test_support::StandardError::PIPE);
    const auto watched = test_support::run_with_streams(
        VIRETH_ENGINE_TOOL, c.prepare(_base / "watched"), test_support::StandardError::TERMINAL);

    EXPECT_EQ(piped.errors, "");
    // The pattern has to match the entire output, so any stray progress text on standard output
    // would fail here.
    EXPECT_THAT(piped.output, ::testing::MatchesRegex(c.output));
    EXPECT_THAT(watched.output, ::testing::MatchesRegex(c.output));
    // Compared with each other and not with 0, because the runtime case is meant to fail in both
    // runs.
    EXPECT_EQ(watched.exit_code, piped.exit_code);
    // Looking at the first and last character of an empty string is undefined, so the test stops
    // here if nothing was drawn.
    ASSERT_FALSE(watched.errors.empty());
    // Each drawing starts by returning to the beginning of the line, and the last character is a
    // line break, so whatever is printed next begins on a fresh line.
    EXPECT_EQ(watched.errors.front(), '\r');
    EXPECT_EQ(watched.errors.back(), '\n');
    const auto drawings = last_drawings(watched.errors);
    // The loop below indexes both lists with one counter, so their lengths must agree. A stage
    // whose line was ended twice, or never, shows up here.
    ASSERT_EQ(drawings.size(), c.stage_endings.size()) << watched.errors;
    for (std::size_t i = 0; i < drawings.size(); ++i) {
        EXPECT_THAT(drawings[i], ::testing::MatchesRegex(c.stage_endings[i]));
    }
}

// In the patterns, the characters that mean something in a regular expression are escaped. The
// ending ".*" leaves room for whatever follows the percentage, which may vary from run to run.
INSTANTIATE_TEST_SUITE_P(
    Commands, TransferProgressLine,
    ::testing::Values(
        ProgressLineCase{"Download",
                         [](const std::filesystem::path& base) {
                             // 300000 bytes are 292.96875 KB at 1024 bytes each. The pattern below
                             // expects 292.9, so the displayed value is cut off after one decimal
                             // and not rounded to 293.0.
                             return std::vector<std::string>{
                                 "download", HttpsTestServer::get().url("/_test/bytes/300000"),
                                 (base / "file.bin").string()};
                         },
                         "result: True\nprogress calls: [1-9][0-9]*\n"
                         "last progress: \\(300000, 300000\\)\n",
                         {"Downloading  292\\.9 KB / 292\\.9 KB  100%.*"}},
        ProgressLineCase{"Extract",
                         [](const std::filesystem::path& base) {
                             // One folder entry and one file entry: the line counts both and ends
                             // at "2 / 2 files".
                             test_support::make_zip(base / "a.zip",
                                                    {{"entries",
                                                      {{{"name", "d/"}, {"folder", true}},
                                                       {{"name", "d/x.txt"}, {"text", "x"}}}}});
                             return std::vector<std::string>{"extract", (base / "a.zip").string(),
                                                             (base / "out").string()};
                         },
                         "result: True\nprogress calls: 2\nlast progress: \\(2, 2\\)\n",
                         {"Extracting  2 / 2 files  100%.*"}},
        ProgressLineCase{
            "InstallClient",
            [](const std::filesystem::path& base) {
                // The installation has two stages, and each must end with a line of its own: first
                // the download in bytes, then the unpacking in files.
                test_support::make_zip(HttpsTestServer::get().serve_dir() / "progress-client.zip",
                                       {{"entries",
                                         {{{"name", "main.exe"}, {"pattern", 5000}},
                                          {{"name", "data.pak"}, {"pattern", 5000}}}}});
                std::filesystem::create_directories(base / "game");
                return std::vector<std::string>{"install-client",
                                                HttpsTestServer::get().url("/progress-client.zip"),
                                                (base / "game").string()};
            },
            "result: True\n",
            {"Downloading the client  [0-9.]+ K?B / [0-9.]+ K?B  100%.*",
             "Extracting the client  2 / 2 files  100%.*"}},
        ProgressLineCase{"InstallRuntime",
                         [](const std::filesystem::path& base) {
                             // Without a batch file, the runtime install goes through its download
                             // and unpacking and then fails at the step that would run it. The
                             // third line therefore has a label but no numbers, and the result is
                             // False.
                             test_support::make_zip(
                                 HttpsTestServer::get().serve_dir() / "no-batch-runtime.zip",
                                 {{"entries", {{{"name", "readme.txt"}, {"text", "no batch"}}}}});
                             test_support::write_file(
                                 base / "game" / "config.json",
                                 nlohmann::json{{"vcredist_zip_url", HttpsTestServer::get().url(
                                                                         "/no-batch-runtime.zip")}}
                                     .dump());
                             return std::vector<std::string>{"install-runtime", "vcredist",
                                                             (base / "game").string()};
                         },
                         "result: False\nerror: [^\n]+\n",
                         {"Downloading VC\\+\\+ Runtime\\.\\.\\.  [0-9]+ B / [0-9]+ B  100%.*",
                          "Extracting VC\\+\\+ installer\\.\\.\\.  1 / 1 files  100%.*",
                          "Running VC\\+\\+ installer\\.\\.\\."}}),
    [](const auto& test) { return std::string(test.param.label); });

// However many reports arrive, the line is redrawn only a few times a second, and its last
// drawing is the last report.
TEST_F(TransferCommands, ProgressLineIsRedrawnAFewTimesASecondAtMost) {
    nlohmann::json entries = nlohmann::json::array();
    // One report per entry gives 3000 reports from tiny files, far more than may be drawn.
    constexpr int ENTRY_COUNT = 3000;
    for (int i = 0; i < ENTRY_COUNT; ++i) {
        entries.push_back({{"name", "f" + std::to_string(i) + ".txt"}, {"text", "x"}});
    }
    test_support::make_zip(_base / "many.zip", {{"entries", entries}});

    // The clock also covers the start and end of the process, which makes the time a little longer
    // and the limit derived from it a little more generous.
    const auto started = std::chrono::steady_clock::now();
    const auto watched = test_support::run_with_streams(
        VIRETH_ENGINE_TOOL, {"extract", (_base / "many.zip").string(), (_base / "out").string()},
        test_support::StandardError::TERMINAL);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(watched.exit_code, 0);
    // Each drawing begins with a carriage return, so counting those counts the drawings. A run of
    // 1.3 seconds, for example, may have 2 + 5 + 1 = 8 of them, since 1.3 * 4 = 5.2 is cut to 5.
    const auto drawings = std::count(watched.errors.begin(), watched.errors.end(), '\r');
    // The label at once, then four a second, then the end.
    EXPECT_LE(drawings, 2 + static_cast<long>(took.count() * 4) + 1) << took.count() << " s";
    // The final report must be drawn even if it arrives too soon after the previous drawing, or
    // the line would end below 100%. There is exactly one line for the single stage.
    EXPECT_THAT(
        last_drawings(watched.errors),
        ::testing::ElementsAre(::testing::StartsWith("Extracting  3000 / 3000 files  100%")));
}

// Every command that downloads takes --limit-rate, which wins over config.json's
// download_rate_limit; the commands with a game folder read the key when it is not given.
TEST_F(TransferCommands, TheRateLimitComesFromTheOptionElseFromTheKey) {
    test_support::make_zip(HttpsTestServer::get().serve_dir() / "limited-client.zip",
                           {{"entries", {{{"name", "main.exe"}, {"text", "MZ"}}}}});
    const std::string url = HttpsTestServer::get().url("/limited-client.zip");
    const std::filesystem::path game_dir = _base / "Vireth Game";
    std::filesystem::create_directories(game_dir);
    // Only the commands that are given this game folder can see the key. Its value differs from
    // every rate given as an option, so the log shows which of the two was used.
    test_support::write_file(game_dir / "config.json", R"({"download_rate_limit": "64M"})");
    // The cases cover the option alone, neither, the key alone, and the option against the key.
    // The plain download without the option is unlimited because it has no game folder to read a
    // key from, and in the last case 0 lifts the limit that the key sets.
    const struct {
        std::vector<std::string> arguments;
        const char* logged;  // the rate the log names; empty: no limit
    } cases[] = {
        {{"download", url, (_base / "a.zip").string(), "--limit-rate", "2M"}, "2.0 MB/s"},
        {{"download", url, (_base / "b.zip").string(), "--limit-rate", "300"}, "300 bytes/s"},
        {{"download", url, (_base / "c.zip").string()}, ""},
        {{"install-client", url, game_dir.string()}, "64.0 MB/s"},
        {{"install-client", url, game_dir.string(), "--limit-rate", "512K"}, "512.0 KB/s"},
        {{"install-client", url, game_dir.string(), "--limit-rate", "0"}, ""},
    };
    for (const auto& c : cases) {
        // A new log folder for each case, so messages from earlier runs cannot be taken for this
        // one's.
        const TempDir logs;
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--log-dir", logs.path().string()});
        const auto result = run(arguments);
        EXPECT_EQ(result.exit_code, 0) << arguments[0] << ": " << result.output;
        std::vector<std::string> limits;
        for (const std::string& message : log_messages(logs / LOG_FILE_NAME)) {
            if (message.starts_with("INFO Rate limit: ")) {
                // The prefix "INFO Rate limit: " is 17 characters long, so the rest is the rate
                // itself, for example "2.0 MB/s".
                limits.push_back(message.substr(17));
            }
        }
        if (*c.logged) {
            // A run may log its limit more than once, and every mention has to show the same rate.
            // This matcher also accepts an empty list, so the next line requires at least one
            // mention.
            EXPECT_THAT(limits, ::testing::Each(std::string(c.logged))) << arguments.back();
            EXPECT_THAT(limits, ::testing::Not(::testing::IsEmpty())) << c.logged;
        } else {
            EXPECT_THAT(limits, ::testing::IsEmpty()) << arguments[0];
        }
    }
}

TEST_F(TransferCommands, MalformedTimeOutIsAUsageError) {
    // The value is not a number, so the command line itself is wrong and the exit code is 2, not
    // the 1 of a download that was tried and failed.
    const auto result =
        run({"download", "https://127.0.0.1/x", (_base / "f").string(), "--timeout", "soon"});
    EXPECT_EQ(result.exit_code, 2);
}

}  // namespace
}  // namespace vireth
