// Moving an unpacked client into the game folder: killed at every point of the move, the next
// start leaves wholly the old client or wholly the new one; a forged journal moves nothing.

#include "engine/client/client_placement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "engine/client/client_files.h"
#include "engine/client/placement_journal.h"
#include "engine/core/logger.h"
#include "engine/runtime/cleanup.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using ::testing::Contains;
using ::testing::HasSubstr;
using Snapshot = std::map<std::string, std::string>;

// Every file and folder below `folder`, with its content ("<folder>" for folders), leaving out
// the staging folder: what a player's game folder holds.
Snapshot snapshot(const fs::path& folder) {
    Snapshot entries;
    for (auto item = fs::recursive_directory_iterator(folder);
         item != fs::recursive_directory_iterator(); ++item) {
        const std::string name = item->path().lexically_relative(folder).generic_string();
        if (name == CLIENT_STAGING_FOLDER_NAME) {
            item.disable_recursion_pending();
            continue;
        }
        entries[name] = item->is_directory() ? "<folder>" : read_file(item->path());
    }
    return entries;
}

class ClientPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        setup_logging(_logs.path());
        // The old client, with the player's own files beside it.
        write_file(game() / "main.exe", "MZ old game");
        write_file(game() / "data" / "level1.pak", "old level 1");
        write_file(game() / "data" / "sub" / "kept.pak", "old, not in the new client");
        write_file(game() / "settings.cfg", "the player's settings");
        write_file(game() / "screenshots" / "shot1.png", "the player's screenshot");
        // The new client, unpacked.
        write_file(incoming() / "main.exe", "MZ new game");
        write_file(incoming() / "data" / "level1.pak", "new level 1");
        write_file(incoming() / "data" / "level2.pak", "new level 2");
        write_file(incoming() / "maps" / "a.map", "a new folder of maps");
        write_file(incoming() / "readme.txt", "new readme");
        _old_client = snapshot(game());
    }
    void TearDown() override {
        placement_checkpoint_seam().replace({});
        stop_logging();
    }

    fs::path game() const { return _base / "Vireth"; }
    fs::path staging() const { return game() / CLIENT_STAGING_FOLDER_NAME; }
    fs::path incoming() const { return staging() / CLIENT_INCOMING_FOLDER; }
    fs::path replaced() const { return staging() / CLIENT_REPLACED_FOLDER; }
    fs::path journal() const { return staging() / CLIENT_PLACEMENT_JOURNAL; }
    void place() { place_client(incoming(), game(), replaced(), journal()); }

    static Snapshot new_client() {
        return {{"data", "<folder>"},
                {"data/level1.pak", "new level 1"},
                {"data/level2.pak", "new level 2"},
                {"data/sub", "<folder>"},
                {"data/sub/kept.pak", "old, not in the new client"},
                {"main.exe", "MZ new game"},
                {"maps", "<folder>"},
                {"maps/a.map", "a new folder of maps"},
                {"readme.txt", "new readme"},
                {"screenshots", "<folder>"},
                {"screenshots/shot1.png", "the player's screenshot"},
                {"settings.cfg", "the player's settings"}};
    }

    TempDir _base;
    TempDir _logs;
    Snapshot _old_client;
};

TEST_F(ClientPlacementTest, MovesTheClientInAndCommitsItsJournal) {
    std::size_t checkpoints = 0;
    placement_checkpoint_seam().replace([&](std::size_t) { ++checkpoints; });
    place();
    EXPECT_EQ(snapshot(game()), new_client());
    // Two renames for each of main.exe and level1.pak (set aside, then moved in), one each for
    // level2.pak, the maps folder and readme.txt: two checkpoints a rename, one for the commit.
    EXPECT_EQ(checkpoints, 2u * 7u + 1u);
    EXPECT_FALSE(fs::exists(journal()));
    EXPECT_EQ(read_file(replaced() / "main.exe"), "MZ old game") << "left for the cleanup";
}

TEST_F(ClientPlacementTest, AFailedMoveIsUndoneFromItsJournal) {
    placement_checkpoint_seam().replace([](std::size_t checkpoint) {
        if (checkpoint == 9) {
            throw fs::filesystem_error("disk gone", std::make_error_code(std::errc::io_error));
        }
    });
    EXPECT_THROW(place(), fs::filesystem_error);
    EXPECT_EQ(snapshot(game()), _old_client);
    EXPECT_FALSE(fs::exists(journal()));
}
#ifndef _WIN32
// The process is killed (here: ends at once, as a kill would) at one checkpoint of the move; the
// next start's recovery then leaves the old client whole, or the new one once the move was
// committed. Every checkpoint is tried.
class KilledDuringTheMove : public ClientPlacementTest,
                            public ::testing::WithParamInterface<std::size_t> {};

constexpr int KILLED = 86;

TEST_P(KilledDuringTheMove, NextStartLeavesOneWholeClient) {
    const std::size_t killed_at = GetParam();
    EXPECT_EXIT(
        {
            placement_checkpoint_seam().replace([killed_at](std::size_t checkpoint) {
                if (checkpoint == killed_at) {
                    std::_Exit(KILLED);
                }
            });
            place();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(KILLED), "");

    const bool committed = killed_at == 2 * 7;
    cleanup::full_cleanup(game(),
                          read_settings(DEFAULT_CONFIG));  // the next start's, or the close's
    EXPECT_EQ(snapshot(game()), committed ? new_client() : _old_client);
    EXPECT_FALSE(fs::exists(staging()));
    const auto log = test_support::log_messages(_logs / LOG_FILE_NAME);
    EXPECT_THAT(log, Contains(HasSubstr(committed ? "Client placement had finished"
                                                  : "Client placement rolled back")));
}

INSTANTIATE_TEST_SUITE_P(EveryCheckpoint, KilledDuringTheMove,
                         ::testing::Range<std::size_t>(0, 15));

#endif

// The journal lies in a folder that users can write: one that names places outside the game
// folder, or reaches them through a link, is refused and moves nothing.
struct ForgedJournal {
    const char* label;
    const char* from;
    const char* to;
};

class ForgedJournalTest : public ClientPlacementTest,
                          public ::testing::WithParamInterface<ForgedJournal> {};

TEST_P(ForgedJournalTest, IsRefusedAndMovesNothing) {
    const fs::path outside = _base / "outside";
    write_file(outside / "system.dll", "not the game's");
    std::error_code link_error;
    fs::create_directory_symlink(outside, game() / "linked", link_error);
    if (link_error && std::string(GetParam().label) == "ThroughALink") {
        GTEST_SKIP() << "this system makes no links: " << link_error.message();
    }
    const Snapshot outside_before = snapshot(outside);
    const Snapshot game_before = snapshot(game());
    fs::create_directories(staging());
    write_file(journal(), std::string(R"({"journal":"vireth client placement","version":1})") +
                              "\n" + R"({"from":")" + GetParam().from + R"(","to":")" +
                              GetParam().to + "\"}\n");

    EXPECT_EQ(recover_client_placement(journal(), game()), PlacementRecovery::FAILED);
    EXPECT_EQ(snapshot(outside), outside_before);
    EXPECT_EQ(snapshot(game()), game_before);
    EXPECT_TRUE(fs::exists(journal())) << "kept for a person to look at";
}

// The way to each recorded place is checked when its rename is undone: a folder swapped for a
// link after the journal was read carries no rename out of the game folder.
TEST_F(ClientPlacementTest, AFolderSwappedForALinkAfterTheJournalIsReadMovesNothingOut) {
    const fs::path outside = _base / "outside";
    write_file(outside / "level1.pak", "not the game's");
    fs::create_directories(replaced() / "data");
    write_file(replaced() / "data" / "gone.pak", "the old client's");
    fs::create_directories(staging());
    write_file(journal(), std::string(R"({"journal":"vireth client placement","version":1})") +
                              "\n" + R"({"from":"data/gone.pak","to":")" +
                              CLIENT_STAGING_FOLDER_NAME + "/" + CLIENT_REPLACED_FOLDER +
                              "/data/gone.pak\"}\n");
    const JournalContents read = read_placement_journal(journal(), game());

    fs::rename(game() / "data", _base / "data, set aside");
    std::error_code link_error;
    fs::create_directory_symlink(outside, game() / "data", link_error);
    if (link_error) {
        GTEST_SKIP() << "this system makes no links: " << link_error.message();
    }

    EXPECT_THROW(undo_recorded_moves(read), std::runtime_error);
    EXPECT_EQ(snapshot(outside), (Snapshot{{"level1.pak", "not the game's"}}));
    EXPECT_EQ(test_support::read_file(replaced() / "data" / "gone.pak"), "the old client's");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ForgedJournalTest,
    ::testing::Values(ForgedJournal{"ParentFolder", "stolen.dll", "../outside/system.dll"},
                      ForgedJournal{"Absolute", "stolen.dll", "/etc/hostname"},
                      ForgedJournal{"ThroughALink", "stolen.dll", "linked/system.dll"},
                      ForgedJournal{"Empty", "stolen.dll", ""}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace vireth
