// Updating the installed client: a client installed from an archive the local HTTPS server
// publishes, then a newer archive published at the same address, which adds, changes and drops
// files; the start-up's question, the update itself, and a kill at every moment of its move.

#include "engine/client/client_update.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>

#include "engine/client/client_files.h"
#include "engine/client/client_record.h"
#include "engine/client/client_setup.h"
#include "engine/client/client_verify.h"
#include "engine/core/logger.h"
#include "engine/requirements/client_remedy.h"
#include "engine/requirements/requirement_install.h"
#include "engine/requirements/system_checks.h"
#include "engine/requirements/update_question.h"
#include "engine/runtime/cleanup.h"
#include "engine/transfer/remote_archive.h"
#include "engine/transfer/sha256_hasher.h"
#include "support/log_reader.h"
#include "support/published_client.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::change_one_byte;
using test_support::HttpsTestServer;
using test_support::NO_RANGES;
using test_support::pattern_entry;
using test_support::RANGES;
using test_support::RANGES_BY_DATE;
using test_support::read_file;
using test_support::ServerAnswer;
using test_support::snapshot_without_record;
using test_support::text_entry;
using test_support::write_file;

nlohmann::json old_client() {
    return {
        {"entries",
         {text_entry("main.exe", "MZ game 1.0"), pattern_entry("data/music.pak", 600000, "stored"),
          text_entry("data/level1.pak", "level one"), text_entry("data/level2.pak", "level two"),
          text_entry("data/old.pak", "dropped"), text_entry("readme.txt", "read me")}}};
}

// The next version: main.exe and a level changed, a level added, a file dropped, the large
// file as it was.
nlohmann::json new_client() {
    return {
        {"entries",
         {text_entry("main.exe", "MZ game 1.1"), pattern_entry("data/music.pak", 600000, "stored"),
          text_entry("data/level1.pak", "level one"),
          text_entry("data/level2.pak", "level two, remade"),
          text_entry("data/level3.pak", "level three"), text_entry("readme.txt", "read me")}}};
}

class ClientUpdateTest : public test_support::PublishedClientTest {
protected:
    // The old client installed from url(answers), with the player's own files beside it; then
    // the new one published in its place. Gives what the game folder should hold after the
    // update.
    std::map<std::string, std::string> install_then_publish_new(const std::string& answers = "") {
        publish(old_client());
        install_beside_players_files(answers);
        _old = snapshot_without_record(game());
        publish(new_client());
        std::map<std::string, std::string> expected = _old;
        expected.erase("data/old.pak");
        expected["main.exe"] = "MZ game 1.1";
        expected["data/level2.pak"] = "level two, remade";
        expected["data/level3.pak"] = "level three";
        return expected;
    }

    std::map<std::string, std::string> _old;
};

class UpdateCase : public ClientUpdateTest, public ::testing::WithParamInterface<ServerAnswer> {};

TEST_P(UpdateCase, AddsChangesAndDropsOnlyTheClientsFiles) {
    const auto expected = install_then_publish_new(GetParam().answers);

    const UpdateCheck check = check_for_update(url(GetParam().answers), game());
    EXPECT_EQ(check.answer, UpdateAnswer::AVAILABLE);
    if (GetParam().by_ranges) {
        EXPECT_GT(check.download_bytes, 0u);
        EXPECT_LT(check.download_bytes, archive_size() / 2);
    } else {
        EXPECT_EQ(check.download_bytes, archive_size());
    }
    const std::uint64_t served_before = served_bytes();

    const Outcome outcome = update_client(url(GetParam().answers), game());

    ASSERT_EQ(outcome, Outcome::ok()) << outcome.error;
    EXPECT_EQ(snapshot_without_record(game()), expected);
    const auto health = verify_installed_client(game());
    ASSERT_TRUE(health.has_value());
    EXPECT_TRUE(health->whole());
    EXPECT_EQ(health->file_count, 6u);
    EXPECT_FALSE(fs::exists(game() / CLIENT_STAGING_FOLDER_NAME));
    EXPECT_FALSE(fs::exists(game() / CLIENT_ARCHIVE_NAME));
    const std::uint64_t fetched = served_bytes() - served_before;
    if (GetParam().by_ranges) {
        EXPECT_LT(fetched, archive_size() / 2);
    }
    EXPECT_EQ(check_for_update(url(GetParam().answers), game()).answer, UpdateAnswer::NONE);
}

INSTANTIATE_TEST_SUITE_P(ServerAnswers, UpdateCase,
                         ::testing::Values(RANGES, RANGES_BY_DATE, NO_RANGES),
                         [](const auto& test) { return std::string(test.param.label); });

TEST_F(ClientUpdateTest, NothingToUpdateWhenTheServerOffersTheInstalledClient) {
    publish(old_client());
    ASSERT_EQ(client_setup::install_client(url(), game()), Outcome::ok());
    const auto installed = snapshot_without_record(game());
    EXPECT_EQ(check_for_update(url(), game()).answer, UpdateAnswer::NONE);
    const std::uint64_t served_before = served_bytes();
    EXPECT_EQ(update_client(url(), game()), Outcome::ok());
    EXPECT_LE(served_bytes() - served_before, 1u) << "only the question";
    EXPECT_EQ(snapshot_without_record(game()), installed);
}

TEST_F(ClientUpdateTest, NoAnswerInTimeMeansPlayOffline) {
    publish(old_client());
    ASSERT_EQ(client_setup::install_client(url(), game()), Outcome::ok());
    const UpdateCheck check = check_for_update(HttpsTestServer::get().url("/_test/stall-headers"),
                                               game(), {}, std::chrono::milliseconds(300));
    EXPECT_EQ(check.answer, UpdateAnswer::NO_ANSWER);
    EXPECT_EQ(check.reason, "the server gave no answer within 1 s");
    // A stop (the window closing) ends the question however long it was allowed, and is no
    // failure to tell the player about.
    StopSource stop;
    stop.request_stop();
    const UpdateCheck stopped =
        check_for_update(HttpsTestServer::get().url("/_test/stall-headers"), game(), {},
                         std::chrono::minutes(10), stop.get_token());
    EXPECT_EQ(stopped.answer, UpdateAnswer::NO_ANSWER);
    EXPECT_EQ(stopped.reason, "");
}

// A server that refuses the question is a warning with its reason: the player may be playing an
// old client.
TEST_F(ClientUpdateTest, AFailedQuestionIsAWarningWithItsReason) {
    publish(old_client());
    ASSERT_EQ(client_setup::install_client(url(), game()), Outcome::ok());
    const UpdateCheck check =
        check_for_update(HttpsTestServer::get().url("/_test/status/404"), game());
    EXPECT_EQ(check.answer, UpdateAnswer::NO_ANSWER);
    EXPECT_THAT(check.reason, ::testing::HasSubstr("404"));
    EXPECT_THAT(test_support::log_messages(_logs / LOG_FILE_NAME),
                ::testing::Contains("WARNING Could not check for updates: " + check.reason +
                                    "; playing with the installed client"));
}

// A recorded file below a folder that someone has turned into a link: the update would take
// away a file outside the game folder. It is refused before anything moves.
TEST_F(ClientUpdateTest, ARecordedFileBehindALinkIsNeverRemoved) {
    publish({{"entries",
              {text_entry("main.exe", "MZ game 1.0"),
               text_entry("extras/old.pak", "dropped in the next version")}}});
    ASSERT_EQ(client_setup::install_client(url(), game()), Outcome::ok());
    const fs::path outside = _logs / "outside";
    write_file(outside / "old.pak", "a file outside the game folder");
    fs::remove_all(game() / "extras");
    std::error_code link_error;
    fs::create_directory_symlink(outside, game() / "extras", link_error);
    if (link_error) {
        GTEST_SKIP() << "this system makes no links: " << link_error.message();
    }
    publish({{"entries", {text_entry("main.exe", "MZ game 1.1")}}});

    const Outcome outcome = update_client(url(), game());
    EXPECT_FALSE(outcome.success);
    EXPECT_THAT(outcome.error, ::testing::HasSubstr("extras"));
    EXPECT_EQ(read_file(outside / "old.pak"), "a file outside the game folder");
    EXPECT_EQ(read_file(game() / "main.exe"), "MZ game 1.0") << "nothing moved";
}

// A new version that only changes the letter case of a path renames the file. On Windows (and
// under Wine) both names are one file there: placing the new one and then removing the old name
// would take the file away.
TEST_F(ClientUpdateTest, AChangeOfLetterCaseIsARenameNeverALoss) {
    publish({{"entries",
              {text_entry("main.exe", "MZ game 1.0"), text_entry("Data/Level.pak", "level"),
               text_entry("Data/Other.pak", "other")}}});
    ASSERT_EQ(client_setup::install_client(url(), game()), Outcome::ok());
    publish({{"entries",
              {text_entry("main.exe", "MZ game 1.0"), text_entry("data/level.pak", "level"),
               text_entry("data/other.pak", "other, remade")}}});

    ASSERT_EQ(update_client(url(), game()), Outcome::ok());

    const std::optional<ClientRecord> record = read_client_record(game());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->files.size(), 3u);
    EXPECT_EQ(read_file(game() / "data" / "level.pak"), "level");
    EXPECT_EQ(read_file(game() / "data" / "other.pak"), "other, remade");
    const std::optional<ClientHealth> health = verify_installed_client(game());
    ASSERT_TRUE(health);
    EXPECT_TRUE(health->whole()) << "every file of the new record is there";
}

// The question, the directory and the changed files' pieces come over the connection the
// install left open, and pieces that lie side by side in one request: an update of many files
// pays for one connection and handshake and a few requests, not one of each per file.
TEST_F(ClientUpdateTest, AnUpdateOfManyFilesUsesOneConnectionAndAFewRequests) {
    nlohmann::json old_entries = nlohmann::json::array();
    nlohmann::json new_entries = nlohmann::json::array();
    old_entries.push_back(text_entry("main.exe", "MZ game 1.0"));
    new_entries.push_back(text_entry("main.exe", "MZ game 1.1"));
    for (int i = 0; i < 200; ++i) {
        const std::string name = "data/file" + std::to_string(i) + ".pak";
        old_entries.push_back(text_entry(name, "version one of file " + std::to_string(i)));
        new_entries.push_back(text_entry(name, "version two of file " + std::to_string(i)));
    }
    publish({{"entries", old_entries}});
    ASSERT_EQ(client_setup::install_client(url(), game()), Outcome::ok());
    const std::uint64_t connections_before = server_count("connections");
    const std::uint64_t answers_before = server_count("answers");
    publish({{"entries", new_entries}});

    ASSERT_EQ(update_client(url(), game()), Outcome::ok());

    EXPECT_EQ(read_file(game() / "data" / "file199.pak"), "version two of file 199");
    EXPECT_LE(server_count("connections") - connections_before, 1u);
    // The question, the directory, and the 201 changed files, which lie side by side, in one.
    EXPECT_LE(server_count("answers") - answers_before, 3u);
}

// Two faults an update names as they are, leaving the installed client as it was: a mirror
// whose answers to range requests are other bytes than the ranges it names, and a disk without
// room for the new files (found before the first one is unpacked).
TEST_F(ClientUpdateTest, AMirrorThatShiftsItsRangesIsNamedAsSuch) {
    install_then_publish_new();
    const Outcome outcome = update_client(url("&shift=7"), game());
    EXPECT_FALSE(outcome.success);
    EXPECT_THAT(outcome.error, ::testing::HasSubstr(RANGE_OTHER_BYTES));
    EXPECT_TRUE(snapshot_without_record(game()) == _old) << "the installed client changed";
}

TEST_F(ClientUpdateTest, NoRoomToUnpackIsADiskSpaceFailureWithTheNumbers) {
    install_then_publish_new();
    set_free_space_probe([](const fs::path& folder) -> std::uintmax_t {
        return folder.generic_string().find(CLIENT_INCOMING_FOLDER) != std::string::npos
                   ? 10
                   : std::numeric_limits<std::uintmax_t>::max();
    });
    const Outcome outcome = update_client(url(), game());
    set_free_space_probe({});
    EXPECT_FALSE(outcome.success);
    EXPECT_THAT(
        outcome.reason,
        ::testing::AllOf(::testing::StartsWith("there is not enough free space to unpack the new "
                                               "files: "),
                         ::testing::HasSubstr(" needed in "),
                         ::testing::HasSubstr(", 10 bytes free. Free some space on that disk")));
    EXPECT_TRUE(snapshot_without_record(game()) == _old) << "the installed client changed";
}

// A pinned digest pins the client: an archive the server offers in its place is fetched whole
// and refused for its digest, even where pieces of it could be fetched, and the installed
// client and its record stay as they were.
TEST_F(ClientUpdateTest, APinnedDigestAdmitsNoOtherArchive) {
    publish(old_client());
    const std::string digest =
        sha256_hex(read_file(HttpsTestServer::get().serve_dir() / (_name + ".zip")));
    ASSERT_EQ(client_setup::install_client(url(), game(), {}, {}, digest), Outcome::ok());
    const std::string record = read_file(client_record_path(game()));
    publish(new_client());
    ClientRepairOptions options;
    options.expected_sha256 = digest;
    const Outcome outcome = update_client(url(), game(), {}, options);
    EXPECT_FALSE(outcome.success);
    EXPECT_THAT(test_support::log_messages(_logs / LOG_FILE_NAME),
                ::testing::Contains(::testing::HasSubstr("SHA-256 mismatch: expected " + digest)));
    EXPECT_EQ(read_file(game() / "main.exe"), "MZ game 1.0");
    EXPECT_EQ(read_file(client_record_path(game())), record);
}

TEST_F(ClientUpdateTest, WithoutARecordThereIsNothingToCompare) {
    publish(old_client());
    EXPECT_EQ(check_for_update(url(), game()).answer, UpdateAnswer::NONE);
    EXPECT_EQ(update_client(url(), game()),
              Outcome::failed("Update failed: no record of the installed client"));
}

TEST_F(ClientUpdateTest, AnotherDigestConfiguredIsAnUpdate) {
    publish(old_client());
    const std::string digest =
        sha256_hex(read_file(HttpsTestServer::get().serve_dir() / (_name + ".zip")));
    ASSERT_EQ(client_setup::install_client(url(), game(), {}, {}, digest), Outcome::ok());
    EXPECT_EQ(check_for_update(url(), game(), digest).answer, UpdateAnswer::NONE);
    EXPECT_EQ(check_for_update(url(), game(), std::string(64, 'a')).answer,
              UpdateAnswer::AVAILABLE);
}

// The installer's own road over a recorded client: the game-files check sees damage, the
// start's question sees a new client, and the game's one install step repairs or updates by
// fetching only what differs.
class InstalledClientRoad : public ClientUpdateTest {
protected:
    ConfigMap config(const std::string& answers = "") const {
        ConfigMap values = DEFAULT_CONFIG;
        values["client_download_url"] = url(answers);
        values["client_zip_sha256"] = "";
        values["download_attempts"] = 1;
        return values;
    }
};

TEST_F(InstalledClientRoad, TheGameFilesCheckCountsMissingAndDamagedFilesOfTheRecord) {
    publish(old_client());
    ASSERT_EQ(client_setup::install_client(url(), game()), Outcome::ok());
    write_file(game() / "settings.cfg", "the player's settings");
    EXPECT_EQ(check_game_files(game()), (CheckResult{CheckStatus::OK, "main.exe found"}));
    fs::remove(game() / "data" / "level1.pak");
    write_file(game() / "data" / "music.pak", "cut short");
    const CheckResult damaged = check_game_files(game());
    EXPECT_EQ(damaged,
              (CheckResult{CheckStatus::MISSING,
                           "2 files missing or damaged: data/music.pak, data/level1.pak"}));
    EXPECT_EQ(client_remedy(damaged), ClientRemedy::REPAIR);
    // main.exe itself gone is one recorded file missing, not a client to download again.
    fs::remove(game() / "main.exe");
    EXPECT_EQ(check_game_files(game()).details, "3 files missing or damaged: main.exe and 2 more");
}

TEST_F(InstalledClientRoad, TheGameStepRepairsOnlyTheDamagedFilesAndKeepsThePlayersOwn) {
    publish(old_client());
    ASSERT_EQ(client_setup::install_client(url(), game()), Outcome::ok());
    write_file(game() / "settings.cfg", "the player's settings");
    const auto whole = snapshot_without_record(game());
    fs::remove(game() / "data" / "level1.pak");
    // Damaged in place: the same size, so only reading it tells.
    change_one_byte(game() / "data" / "level2.pak", 8);
    ASSERT_EQ(client_remedy(check_game_files(game())), ClientRemedy::REPAIR);
    const std::uint64_t served_before = served_bytes();
    std::vector<std::pair<InstallStage, std::string>> stages;
    InstallReport report;
    report.stage_begins = [&stages](InstallStage stage, const std::string& text) {
        stages.emplace_back(stage, text);
    };

    const Outcome outcome =
        install_requirement(Requirement::GAME_FILES, game(), read_settings(config()), report);

    ASSERT_EQ(outcome, Outcome::ok()) << outcome.error;
    EXPECT_EQ(snapshot_without_record(game()), whole);
    EXPECT_LT(served_bytes() - served_before, archive_size() / 2) << "two files, not the archive";
    // Reading and fetching count bytes under the step's own words; unpacking counts files.
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.front(), std::make_pair(InstallStage::DOWNLOADING, std::string()));
    EXPECT_EQ(stages.back(),
              std::make_pair(InstallStage::EXTRACTING, std::string("Unpacking the new files...")));
    EXPECT_EQ(check_game_files(game()).status, CheckStatus::OK);
}

TEST_F(InstalledClientRoad, TheStartsQuestionOffersTheUpdateAndTheGameStepFetchesIt) {
    const auto expected = install_then_publish_new();
    const CheckResult ok = check_game_files(game());
    ASSERT_EQ(ok.status, CheckStatus::OK);

    const UpdateCheck offered = ask_for_update(read_settings(config()).client, game());
    ASSERT_EQ(offered.answer, UpdateAnswer::AVAILABLE);
    const CheckResult shown = with_update_answer(ok, offered);
    EXPECT_EQ(shown, (CheckResult{CheckStatus::MISSING, "Update available (1 MB)"}));
    EXPECT_EQ(client_remedy(shown), ClientRemedy::UPDATE);

    ASSERT_EQ(install_requirement(Requirement::GAME_FILES, game(), read_settings(config())),
              Outcome::ok());
    EXPECT_EQ(snapshot_without_record(game()), expected);
    EXPECT_EQ(ask_for_update(read_settings(config()).client, game()).answer, UpdateAnswer::NONE);
}

TEST_F(InstalledClientRoad, OnlyAWholeClientWithARecordIsAskedAbout) {
    publish(old_client());
    // Without a record nothing is asked: the address here could not even answer.
    ConfigMap unreachable = config();
    unreachable["client_download_url"] = "https://127.0.0.1:1/none.zip";
    EXPECT_EQ(ask_for_update(read_settings(unreachable).client, game()).answer, UpdateAnswer::NONE);
    ASSERT_EQ(client_setup::install_client(url(), game()), Outcome::ok());
    EXPECT_EQ(ask_for_update(read_settings(unreachable).client, game()).answer,
              UpdateAnswer::NO_ANSWER);
    // An answer changes only a client found whole: a missing or damaged one is repaired first.
    UpdateCheck available;
    available.answer = UpdateAnswer::AVAILABLE;
    available.download_bytes = 5 * 1024 * 1024 + 1;
    const CheckResult damaged{CheckStatus::MISSING, "1 file missing or damaged"};
    EXPECT_EQ(with_update_answer(damaged, available), damaged);
    EXPECT_EQ(with_update_answer({CheckStatus::OK, "main.exe found"}, available).details,
              "Update available (6 MB)");
    for (const UpdateAnswer answer : {UpdateAnswer::NONE, UpdateAnswer::NO_ANSWER}) {
        const UpdateCheck quiet{answer, 0};
        EXPECT_EQ(with_update_answer({CheckStatus::OK, "main.exe found"}, quiet).status,
                  CheckStatus::OK);
    }
}

#ifndef _WIN32

// The process is killed (here: ends at once, as a kill would) at each checkpoint of the
// update's move; the next start's cleanup then leaves the old client whole with its record, or
// the new one once the move was committed: never a mix called whole.
class KilledDuringTheUpdate : public ClientUpdateTest,
                              public ::testing::WithParamInterface<std::size_t> {};

TEST_P(KilledDuringTheUpdate, NextStartLeavesOneWholeClient) {
    const auto expected = install_then_publish_new();
    const std::size_t killed_at = GetParam();
    EXPECT_EXIT(test_support::end_at_checkpoint(killed_at, [&] { update_client(url(), game()); }),
                ::testing::ExitedWithCode(test_support::KILLED), "");

    // Moves, each recorded then made: main.exe aside and in, level2.pak aside and in,
    // level3.pak in, old.pak aside, the record aside and in (checkpoints 0-15); the commit (16).
    const bool committed = killed_at == 16;
    cleanup::cleanup_client_staging(game());
    EXPECT_EQ(snapshot_without_record(game()), committed ? expected : _old);
    const auto health = verify_installed_client(game());
    ASSERT_TRUE(health.has_value());
    EXPECT_TRUE(health->whole());
    EXPECT_FALSE(fs::exists(game() / CLIENT_STAGING_FOLDER_NAME));
}

INSTANTIATE_TEST_SUITE_P(EveryCheckpoint, KilledDuringTheUpdate,
                         ::testing::Range<std::size_t>(0, 17));

#endif

}  // namespace
}  // namespace vireth
