// The quick check of the installed client: every recorded file present with its size, seen
// without following links, and the player's own files never counted.

#include "engine/client/client_health.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/logger.h"
#include "support/temp_dir.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_file;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The second value is the size in bytes and must match what SetUp writes: "MZ game" is 7 bytes,
// "map" 3 and "readme" 6. A change on one side needs the same change on the other, or every client
// counts as damaged.
const RecordedFile MAIN{"main.exe", 7, 1};
const RecordedFile LEVEL{"data/level1.pak", 5000, 2};
const RecordedFile MAP{"data/maps/a.map", 3, 3};
const RecordedFile README{"readme.txt", 6, 4};

class ClientHealthTest : public ::testing::Test {
protected:
    // Lays out a whole client with its record, so that a case has only to spoil the one thing it
    // is about. The record lists the four client files and none of the player's.
    void SetUp() override {
        setup_logging(_logs.path());
        write_file(game() / MAIN.path, "MZ game");
        write_file(game() / LEVEL.path, std::string(5000, 'L'));
        write_file(game() / MAP.path, "map");
        write_file(game() / README.path, "readme");
        // The player's own files, beside and among the client's.
        write_file(game() / "settings.cfg", "the player's settings");
        write_file(game() / "screenshots" / "shot1.png", "the player's screenshot");
        // This one lies below `data`, a folder that also holds recorded files, so the check cannot
        // take a whole folder as the client's.
        write_file(game() / "data" / "mods" / "mine.pak", "the player's mod");
        ClientRecord record;
        record.archive.url = "https://downloads.example/virethclient.zip";
        record.files = {MAIN, LEVEL, MAP, README};
        write_client_record(client_record_path(game()), record);
    }
    void TearDown() override { stop_logging(); }

    fs::path game() const { return _base / "Vireth"; }

    TempDir _base;
    TempDir _logs;
};

TEST_F(ClientHealthTest, AnUntouchedClientIsWhole) {
    const ClientHealth health = check_installed_client(game());
    EXPECT_TRUE(health.recorded);
    EXPECT_TRUE(health.whole());
    EXPECT_EQ(health.file_count, 4u);
    // The sum is 5016 bytes, the recorded files alone; the player's files add nothing to either
    // count.
    EXPECT_EQ(health.byte_count, 7u + 5000u + 3u + 6u);
    EXPECT_EQ(health.summary(), "");
}

TEST_F(ClientHealthTest, WithoutARecordNothingIsKnown) {
    fs::remove(client_record_path(game()));
    const ClientHealth health = check_installed_client(game());
    EXPECT_FALSE(health.recorded);
    // All the files are in place, but without a record there is nothing to hold them against, so
    // the client does not pass as whole.
    EXPECT_FALSE(health.whole());
    // An empty problem is what tells a record that is absent from one that is there but cannot be
    // used.
    EXPECT_EQ(health.record_problem, "");
}

TEST_F(ClientHealthTest, AnUnusableRecordSaysWhy) {
    fs::remove(client_record_path(game()));
    write_file(client_record_path(game()), "garbage");
    const ClientHealth health = check_installed_client(game());
    EXPECT_FALSE(health.recorded);
    EXPECT_EQ(health.record_problem, "client record: not a record of this installer");
}

// What befell the game folder, and the recorded files the quick check then names.
struct DamageCase {
    const char* label;
    // Gets the game folder and a place outside it. Nothing has made that second folder yet, so a
    // case that needs it creates it first.
    std::function<void(const fs::path& game, const fs::path& elsewhere)> damage;
    // In the order of the record, since the whole list is compared element by element.
    std::vector<FaultyFile> faulty;
    const char* summary;

    // Lets GoogleTest name the case by its label in its messages; it would otherwise print the raw
    // bytes of the struct.
    friend std::ostream& operator<<(std::ostream& stream, const DamageCase& c) {
        return stream << c.label;
    }
};

class Damage : public ClientHealthTest, public ::testing::WithParamInterface<DamageCase> {};

// Thrown where the system makes no links (Wine has none to give).
struct LinksUnsupported {
    std::string why;
};

TEST_P(Damage, NamesEveryRecordedFileThatIsNotAsRecorded) {
    // GTEST_SKIP returns from the function it stands in, so it has to be here in the test body. A
    // helper that finds no links throws instead, which ends the damage and brings the reason here.
    try {
        GetParam().damage(game(), _base / "elsewhere");
    } catch (const LinksUnsupported& unsupported) {
        GTEST_SKIP() << "this system makes no links: " << unsupported.why;
    }
    const ClientHealth health = check_installed_client(game());
    EXPECT_TRUE(health.recorded);
    EXPECT_EQ(health.faulty, GetParam().faulty);
    EXPECT_EQ(health.summary(), GetParam().summary);
}

void make_link(const fs::path& target, const fs::path& link) {
    std::error_code error;
    // The kind of link follows from the target, so the target must exist by now; a missing one
    // would be linked as a file.
    if (fs::is_directory(target)) {
        fs::create_directory_symlink(target, link, error);
    } else {
        fs::create_symlink(target, link, error);
    }
    if (error) {
        throw LinksUnsupported{error.message()};
    }
}

// MISSING is for a path with nothing at it. DAMAGED is for one where something else is in the way:
// a file of another size, a folder, a link, or a file or link in place of a folder above it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Damage,
    ::testing::Values(
        DamageCase{"Missing",
                   [](const fs::path& game, const fs::path&) { fs::remove(game / LEVEL.path); },
                   {{LEVEL.path, FileFault::MISSING}},
                   "1 file missing or damaged"},
        DamageCase{
            "Shorter",
            [](const fs::path& game, const fs::path&) { fs::resize_file(game / LEVEL.path, 4000); },
            {{LEVEL.path, FileFault::DAMAGED}},
            "1 file missing or damaged"},
        DamageCase{"FolderWhereAFileWas",
                   [](const fs::path& game, const fs::path&) {
                       fs::remove(game / README.path);
                       // The name exists again, so the fault is DAMAGED and not MISSING.
                       fs::create_directory(game / README.path);
                   },
                   {{README.path, FileFault::DAMAGED}},
                   "1 file missing or damaged"},
        DamageCase{"LinkWhereAFileWas",
                   [](const fs::path& game, const fs::path& elsewhere) {
                       // The target has the same 7 bytes as the recorded file, so a check that
                       // followed the link would find nothing wrong.
                       write_file(elsewhere / "main.exe", "MZ game");
                       fs::remove(game / MAIN.path);
                       make_link(elsewhere / "main.exe", game / MAIN.path);
                   },
                   {{MAIN.path, FileFault::DAMAGED}},
                   "1 file missing or damaged"},
        DamageCase{"LinkOnTheWay",
                   [](const fs::path& game, const fs::path& elsewhere) {
                       fs::create_directories(elsewhere);
                       // The whole folder moves out and a link takes its place. Through the link
                       // both files would still be found with their sizes, so only a check of the
                       // folders on the way can tell.
                       fs::rename(game / "data", elsewhere / "data");
                       make_link(elsewhere / "data", game / "data");
                   },
                   {{LEVEL.path, FileFault::DAMAGED}, {MAP.path, FileFault::DAMAGED}},
                   "2 files missing or damaged"},
        DamageCase{"FolderGone",
                   [](const fs::path& game, const fs::path&) { fs::remove_all(game / "data"); },
                   {{LEVEL.path, FileFault::MISSING}, {MAP.path, FileFault::MISSING}},
                   "2 files missing or damaged"},
        DamageCase{"FileWhereAFolderWas",
                   [](const fs::path& game, const fs::path&) {
                       fs::remove_all(game / "data" / "maps");
                       // Nothing can lie below a file, yet the map counts as DAMAGED here, where
                       // with the folder simply gone it is MISSING. The level file in `data` is
                       // untouched and is not named.
                       write_file(game / "data" / "maps", "a file");
                   },
                   {{MAP.path, FileFault::DAMAGED}},
                   "1 file missing or damaged"},
        DamageCase{"MainAndLevelGone",
                   [](const fs::path& game, const fs::path&) {
                       fs::remove(game / MAIN.path);
                       fs::remove(game / LEVEL.path);
                   },
                   {{MAIN.path, FileFault::MISSING}, {LEVEL.path, FileFault::MISSING}},
                   "2 files missing or damaged"},
        DamageCase{"OnlyThePlayersFilesGone",
                   [](const fs::path& game, const fs::path&) {
                       // Both folders hold only files the record does not list, so the client
                       // stays whole and the summary empty.
                       fs::remove_all(game / "screenshots");
                       fs::remove_all(game / "data" / "mods");
                   },
                   {},
                   ""}),
    [](const auto& test) { return std::string(test.param.label); });

// A client of many folders, looked at on several threads at once: the faulty files still come
// in the record's order, with the files below a folder that is gone or is a file all named,
// however the threads met them.
TEST(ClientHealthFolders, ManyFoldersAreJudgedAsOne) {
    // Makes 30 folders of 20 files and hands the record over directly, with no record file on
    // disk. The record and the expected faults are filled in the same loop, so both have the same
    // order.
    TempDir base;
    ClientRecord record;
    std::vector<FaultyFile> expected;
    for (int folder = 0; folder < 30; ++folder) {
        for (int file = 0; file < 20; ++file) {
            const std::string path =
                "pack" + std::to_string(folder) + "/deep/file" + std::to_string(file) + ".bin";
            // The size of a file is its number, so file0 is empty and file19 has 19 bytes. An
            // empty file recorded with size 0 is no fault.
            write_file(base / path, std::string(static_cast<std::size_t>(file), 'x'));
            record.files.push_back({path, static_cast<std::uint64_t>(file), 0});
            if (folder == 3) {
                expected.push_back({path, FileFault::MISSING});
            } else if (folder == 17) {
                expected.push_back({path, FileFault::DAMAGED});
            } else if (folder % 7 == 1 && file == 19) {
                // The remainder is 1 for folders 1, 8, 15, 22 and 29, so neither 3 nor 17 is among
                // them. In all 20 + 20 + 5 = 45 faults are expected.
                expected.push_back({path, FileFault::DAMAGED});
            }
        }
    }
    fs::remove_all(base / "pack3");
    fs::remove_all(base / "pack17" / "deep");
    write_file(base / "pack17" / "deep", "a file where a folder was");
    // Steps through the same five folders as the remainder above; the two must be changed
    // together. Their file19 goes from 19 bytes to 1.
    for (int folder = 1; folder < 30; folder += 7) {
        fs::resize_file(base / ("pack" + std::to_string(folder)) / "deep" / "file19.bin", 1);
    }
    EXPECT_EQ(check_recorded_files(base.path(), record).faulty, expected);
}

}  // namespace
}  // namespace vireth
