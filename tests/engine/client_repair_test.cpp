// Repairing the installed client: a client installed from an archive the local HTTPS server
// publishes, damaged on disk as antivirus programs and careless hands damage it, then mended
// from the server as it answers (ranges, no ranges, another version of the archive), with the
// player's own files beside it.

#include "engine/client/client_update.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "engine/client/client_files.h"
#include "engine/client/client_record.h"
#include "engine/core/logger.h"
#include "engine/runtime/cleanup.h"
#include "support/log_reader.h"
#include "support/published_client.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::change_one_byte;
using test_support::NO_RANGES;
using test_support::pattern_entry;
using test_support::RANGES;
using test_support::RANGES_BY_DATE;
using test_support::ServerAnswer;
using test_support::snapshot;
using test_support::text_entry;
using test_support::write_file;
using ::testing::Contains;
using ::testing::HasSubstr;

// A client of a few dozen files, compressed in each of the ways servers' archives are, with one
// large file that no damage below touches, to tell fetching pieces from fetching it whole.
nlohmann::json client_recipe(const std::string& level2_text = "level two") {
    // music.pak is stored uncompressed, so the archive is larger than 600000 bytes and half of it
    // larger than 300000. The damaged files must stay well below that half when packed, or the
    // byte limit in RepairCase no longer tells pieces from the whole.
    nlohmann::json entries = {
        text_entry("main.exe", "MZ game " + std::string(5000, 'g')),
        pattern_entry("data/level1.pak", 300000, "deflated"),
        pattern_entry("data/music.pak", 600000, "stored"),
        text_entry("data/level2.pak", level2_text, "stored"),
        pattern_entry("data/maps/a.map", 70000, "bzip2"),
        pattern_entry("data/maps/b.map", 20000, "lzma"),
        {{"name", "data/empty/"}, {"folder", true}},
    };
    // Letters repeat after 26 files, but the length grows with i: s0 is 2000 bytes of "a" and s26
    // is 2026 bytes of "a". No two of these files have the same content, so a mix-up between them
    // shows.
    for (int i = 0; i < 30; ++i) {
        entries.push_back(text_entry("sounds/s" + std::to_string(i) + ".ogg",
                                     std::string(2000 + i, static_cast<char>('a' + i % 26))));
    }
    return {{"entries", entries}};
}

class ClientRepairTest : public test_support::PublishedClientTest {
public:
    // The base fixture is set up first because publish belongs to it; each test then starts with
    // this client on the server.
    void SetUp() override {
        PublishedClientTest::SetUp();
        publish(client_recipe());
    }

    // The snapshot is taken after the player's files and the client are both in place, so
    // comparing with it later checks the player's files and the record too.
    void install(const std::string& answers = "") {
        install_beside_players_files(answers);
        _installed = snapshot(game());
    }

    // Public, like the rest of this fixture, because the lambdas in the refusal table reach into
    // the fixture from outside the class.
    std::map<std::string, std::string> _installed;
    // Empty means the address of the published archive; a refusal case sets it to send the repair
    // elsewhere.
    std::string _repair_url;
};

// A server's way of answering is used for both the install and the repair, so the record is made
// under the same conditions that the repair meets.
struct RepairServer {
    ServerAnswer answer;
    bool archive_changes;  // a newer client published between install and repair
};

struct Damage {
    const char* label;
    // Called with the game folder after the install and before the repair.
    std::function<void(const fs::path& game)> damage;
};

std::ostream& operator<<(std::ostream& stream, const RepairServer& c) {
    return stream << c.answer;
}
std::ostream& operator<<(std::ostream& stream, const Damage& c) {
    return stream << c.label;
}

class RepairCase : public ClientRepairTest,
                   public ::testing::WithParamInterface<std::tuple<RepairServer, Damage>> {};

TEST_P(RepairCase, BringsBackTheDamagedFilesAndTouchesNothingElse) {
    const auto& [server, damage] = GetParam();
    // The answers chosen for the repair also serve the install; the damage comes after it, since
    // the snapshot in install must show the whole client.
    install(server.answer.answers);
    damage.damage(game());
    // The newer archive has the old entries and one more, so the expected result is the installed
    // client plus that file. It has to be published after the install, or the record would already
    // name it.
    if (server.archive_changes) {
        nlohmann::json recipe = client_recipe();
        recipe["entries"].push_back(text_entry("new/extra.txt", "a file of a newer client"));
        publish(recipe);
    }
    // Read after the install, whose own download would otherwise count as the repair's.
    const std::uint64_t served_before = served_bytes();

    const Outcome outcome = repair_client(url(server.answer.answers), game());

    EXPECT_EQ(outcome, Outcome::ok()) << outcome.reason;
    // A repair leaves the client whole and current: a newer client's files come with it.
    std::map<std::string, std::string> expected = _installed;
    std::map<std::string, std::string> repaired = snapshot(game());
    // The record is taken out of both maps, because its content rightly differs once it describes
    // the newer archive; the files themselves are still compared.
    if (server.archive_changes) {
        expected["new/extra.txt"] = "a file of a newer client";
        expected.erase(CLIENT_RECORD_NAME);  // it names the newer client now
        repaired.erase(CLIENT_RECORD_NAME);
    }
    // The maps hold over a megabyte of content, and wrapping the comparison in EXPECT_TRUE keeps
    // that out of a failure's output.
    EXPECT_TRUE(repaired == expected) << "not the whole client, or the player's files changed";
    EXPECT_FALSE(fs::exists(game() / CLIENT_STAGING_FOLDER_NAME));
    EXPECT_FALSE(fs::exists(game() / CLIENT_ARCHIVE_NAME));
    const std::uint64_t fetched = served_bytes() - served_before;
    // With ranges, fetching the whole archive would break the limit of one half. This holds for
    // the changed archive too: files that are still right on disk need not be fetched again.
    if (server.answer.by_ranges) {
        EXPECT_LT(fetched, archive_size() / 2) << "only the damaged entries and the directory";
    } else {
        // At least, not exactly, the archive's size: the request that asks what the server offers
        // can add to the count.
        EXPECT_GE(fetched, archive_size());
    }
}

// Four servers times six kinds of damage give 24 tests, named like ChangedArchive_ManyFiles. The
// labels of both lists go into the name, so each must be unique in its own list.
INSTANTIATE_TEST_SUITE_P(ServerAnswersAndDamage, RepairCase,
                         ::testing::Combine(::testing::Values(
                                                RepairServer{RANGES, false},
                                                RepairServer{RANGES_BY_DATE, false},
                                                RepairServer{NO_RANGES, false},
                                                RepairServer{{"ChangedArchive", "", true}, true}),
                                            ::testing::Values(Damage{"Missing",
                                                                     [](const fs::path& game) {
                                                                         fs::remove(
                                                                             game /
                                                                             "data/level2.pak");
                                                                     }},
                                                              Damage{"Shorter",
                                                                     [](const fs::path& game) {
                                                                         // Cut from 300000 bytes to 1000, so the size alone
                                                                         // gives the damage away.
                                                                         fs::resize_file(
                                                                             game /
                                                                                 "data/level1.pak",
                                                                             1000);
                                                                     }},
                                                              Damage{
                                                                  "OneByteChanged",
                                                                  [](const fs::path& game) {
                                                                      // The file keeps its 5008 bytes, so a check of sizes
                                                                      // would pass it; the content has to be read and its
                                                                      // checksum compared.
                                                                      change_one_byte(
                                                                          game / "main.exe", 3);
                                                                  }},
                                                              Damage{
                                                                  "FolderWhereAFileWas",
                                                                  [](const fs::path& game) {
                                                                      // The file must go first, as a folder cannot be
                                                                      // created under a name that is taken. The folder
                                                                      // stays empty, which the repair may replace; one
                                                                      // with files in it is refused in RepairRefused.
                                                                      fs::remove(game /
                                                                                 "data/maps/b.map");
                                                                      fs::create_directory(
                                                                          game / "data/maps/b.map");
                                                                  }},
                                                              Damage{"FolderOfFilesGone",
                                                                     [](const fs::path& game) {
                                                                         // Takes the folder along with its 30 files, so the
                                                                         // repair has to create the folder again before
                                                                         // placing them.
                                                                         fs::remove_all(game /
                                                                                        "sounds");
                                                                     }},
                                                              Damage{
                                                                  "ManyFiles",
                                                                  [](const fs::path& game) {
                                                                      // Three kinds of trouble in one repair: a missing
                                                                      // file, a changed first byte and, in a.map, a
                                                                      // changed last byte. Offset 69999 is the end of its
                                                                      // 70000 bytes, so a check that stops short would
                                                                      // miss it.
                                                                      fs::remove(game /
                                                                                 "sounds/s3.ogg");
                                                                      change_one_byte(
                                                                          game / "sounds/s17.ogg",
                                                                          0);
                                                                      change_one_byte(
                                                                          game / "data/maps/a.map",
                                                                          69999);
                                                                  }})),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).answer.label) + "_" +
                                    std::get<1>(test.param).label;
                         });

// What the repair cannot mend as a repair: the game folder stays as the damage left it, and
// the player learns why.
struct RepairRefusal {
    const char* label;
    // Runs after the install and after level2.pak was removed, with the fixture at hand to change
    // the folder or the address.
    std::function<void(ClientRepairTest& test)> arrange;
    // The start of the error, not the whole of it, because a connection error goes on with text
    // that depends on the system.
    const char* message;
    const char* reason_part;
};

std::ostream& operator<<(std::ostream& stream, const RepairRefusal& c) {
    return stream << c.label;
}

class RepairRefused : public ClientRepairTest,
                      public ::testing::WithParamInterface<RepairRefusal> {};

TEST_P(RepairRefused, LeavesTheGameFolderAsItWasAndSaysWhy) {
    install();
    // Gives each case something to mend, so a refusal cannot be mistaken for having nothing to do.
    // It also frees the name for the case that puts a folder there.
    fs::remove(game() / "data/level2.pak");
    GetParam().arrange(*this);
    // Taken after the damage: a refused repair must leave the damaged state, not the installed
    // one.
    const auto before = snapshot(game());

    const Outcome outcome = repair_client(_repair_url.empty() ? url() : _repair_url, game());

    EXPECT_FALSE(outcome.success);
    EXPECT_THAT(outcome.error, ::testing::StartsWith(GetParam().message));
    EXPECT_THAT(outcome.reason, HasSubstr(GetParam().reason_part));
    EXPECT_EQ(snapshot(game()), before);
    EXPECT_FALSE(fs::exists(game() / CLIENT_STAGING_FOLDER_NAME));
    EXPECT_FALSE(fs::exists(game() / CLIENT_ARCHIVE_NAME));
}

// FolderWithFilesWhereAFileBelongs puts a player's file inside a folder named level2.pak, which
// the repair would have to delete to place its own file. NoAnswer points at port 1 of the local
// machine, where no server is expected, so the connection fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, RepairRefused,
    ::testing::Values(
        RepairRefusal{"FolderWithFilesWhereAFileBelongs",
                      [](ClientRepairTest& test) {
                          write_file(test.game() / "data/level2.pak/kept.txt", "the player's");
                      },
                      "Repair failed: a folder stands where the file data/level2.pak belongs",
                      "Move that folder elsewhere"},
        RepairRefusal{"NoRecord",
                      [](ClientRepairTest& test) { fs::remove(client_record_path(test.game())); },
                      "Repair failed: no record of the installed client", "Install the client"},
        RepairRefusal{
            "NoAnswer",
            [](ClientRepairTest& test) { test._repair_url = "https://127.0.0.1:1/client.zip"; },
            "Repair failed: Connection error: ", "Check the internet connection"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(ClientRepairTest, AWholeClientFetchesNothing) {
    install();
    const std::uint64_t served_before = served_bytes();
    EXPECT_EQ(repair_client(url(), game()), Outcome::ok());
    // At most one byte may be served: enough to learn which archive is offered, too little to
    // fetch an entry.
    EXPECT_LE(served_bytes() - served_before, 1u) << "more than the byte that asks for the offer";
    EXPECT_EQ(snapshot(game()), _installed);
}

TEST_F(ClientRepairTest, ReportsEachStageAndTheBytesFetched) {
    install();
    fs::remove(game() / "data/level2.pak");
    std::vector<ClientStage> stages;
    std::int64_t fetched = 0;
    ClientWorkReport report;
    // The progress callback reads the last stage from this list, so a stage has to be announced
    // before progress is reported; on an empty list back() would be undefined.
    report.stage_begins = [&](ClientStage stage, const std::string&) { stages.push_back(stage); };
    // done is a running total, so keeping the last value seen while fetching gives the bytes
    // fetched in all. Progress from the other stages is ignored, as it would overwrite that
    // number.
    report.progress = [&](std::int64_t done, std::int64_t) {
        if (stages.back() == ClientStage::FETCHING) {
            fetched = done;
        }
    };
    EXPECT_EQ(repair_client(url(), game(), report), Outcome::ok());
    // An exact comparison: a stage that is repeated, skipped or out of order fails the test.
    EXPECT_EQ(stages, (std::vector<ClientStage>{ClientStage::VERIFYING, ClientStage::FETCHING,
                                                ClientStage::UNPACKING, ClientStage::PLACING}));
    // "level two" is 9 bytes and stored uncompressed, so more than 9 must arrive: finding the
    // entry costs bytes of the archive beyond its content.
    EXPECT_GT(fetched, static_cast<std::int64_t>(std::string("level two").size()));
    EXPECT_THAT(test_support::log_messages(_logs / LOG_FILE_NAME),
                Contains("INFO Client repaired: 1 files replaced"));
}

#ifndef _WIN32

// The process is killed (here: ends at once, as a kill would) at each checkpoint of the repaired
// files' move; the next start's cleanup then leaves the damaged client as it was, or the
// repaired one once the move was committed: never a mix.
class KilledDuringTheRepair : public ClientRepairTest,
                              public ::testing::WithParamInterface<std::size_t> {};

// Two files are damaged in different ways, because a changed file has to be moved aside first
// while a missing one is only moved in. That difference decides how many checkpoints there are.
TEST_P(KilledDuringTheRepair, NextStartLeavesOneWholeState) {
    install();
    fs::remove(game() / "data/level2.pak");
    change_one_byte(game() / "main.exe", 3);
    const auto damaged = snapshot(game());
    const std::size_t killed_at = GetParam();
    // EXPECT_EXIT runs the repair in a child process, which ends at the checkpoint while the test
    // goes on. What the child did to the disk remains, and that is what the cleanup below has to
    // deal with.
    EXPECT_EXIT(test_support::end_at_checkpoint(killed_at, [&] { repair_client(url(), game()); }),
                ::testing::ExitedWithCode(test_support::KILLED), "");

    // Moves: main.exe aside and in (checkpoints 0-3), level2.pak in (4, 5), the record aside
    // and in (6-9), the commit (10).
    const bool committed = killed_at == 10;
    // Called from the surviving process, as the next start would do, with nothing to go by but
    // what lies in the game folder.
    cleanup::cleanup_client_staging(game());
    EXPECT_TRUE(snapshot(game()) == (committed ? _installed : damaged)) << "a mix of the two";
    EXPECT_FALSE(fs::exists(game() / CLIENT_STAGING_FOLDER_NAME));
}

// The end of Range is left out, so this runs 0 to 10. The count follows from the moves: 4 for
// main.exe, 2 for level2.pak, 4 for the record and 1 for the commit. Damaging another file in the
// test means adjusting both this range and the commit's number.
INSTANTIATE_TEST_SUITE_P(EveryCheckpoint, KilledDuringTheRepair,
                         ::testing::Range<std::size_t>(0, 11));

#endif

}  // namespace
}  // namespace vireth
