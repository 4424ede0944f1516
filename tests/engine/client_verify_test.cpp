// The full check of the installed client: every recorded file read whole against its record,
// on several threads, with the player's own files beside the client's never looked at.

#include "engine/client/client_verify.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

#include "engine/core/logger.h"
#include "support/file_system_faults.h"
#include "support/generated_bytes.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_file;
using ::testing::Contains;

// Builds a small installed client on disk together with a matching record, then checks what
// verification reports when files are untouched, altered, gone or unreadable. The fixture writes
// files and record entries in step, so a test only has to disturb the disk afterwards to create a
// difference. Most tests go through verify_installed_client, which works from the record on disk;
// the sharing tests pass the in-memory record to verify_recorded_files, so that they can choose
// the thread count and range size. Results are judged by the faulty list, the last progress report
// and the log.
std::uint32_t crc_of(const std::string& content) {
    return static_cast<std::uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(content.data()), content.size()));
}

// SetUp lays out 45 recorded files: five named ones and 40 sounds. Sizes run from 0 bytes to 1
// MiB, so both the empty file and a file worth cutting into ranges are covered. The totals and
// offsets used in the tests below depend on this layout.
class ClientVerifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Logging starts before any verification, because several tests read their evidence back
        // from the log file in this folder.
        setup_logging(_logs.path());
        add("main.exe", "MZ game " + test_support::pattern_bytes(300000));
        add("data/level1.pak", test_support::pattern_bytes(1 << 20));
        add("data/level2.pak", std::string(70000, 'x'));
        add("data/maps/a.map", "a map");
        add("empty.txt", "");
        for (int i = 0; i < 40; ++i) {
            add("sounds/sound" + std::to_string(i) + ".ogg", std::string(1000 + i, 's'));
        }
        // These two are written without add(), so they lie in the game folder but have no entry in
        // the record.
        write_file(game() / "settings.cfg", "the player's settings");
        write_file(game() / "data" / "mods" / "mine.pak", "the player's mod");
        // Must follow the last add(): the record on disk holds just the entries gathered so far.
        write_client_record(client_record_path(game()), _record);
    }
    // Runs before the fixture's members are destroyed, so the log is closed before its temporary
    // folder goes.
    void TearDown() override { stop_logging(); }

    // Size and CRC are taken from the content in memory, not read back from the file. The order of
    // calls becomes the order of the record, which the expected faulty lists follow.
    void add(const std::string& path, const std::string& content) {
        write_file(game() / path, content);
        _record.files.push_back({path, content.size(), crc_of(content)});
    }
    fs::path game() const { return _base / "Vireth"; }

    TempDir _base;
    TempDir _logs;
    ClientRecord _record;
};

// The callback updates plain variables without a lock, so the test relies on progress reports not
// overlapping. The last report must show the full totals, 45 of 45 files.
TEST_F(ClientVerifyTest, AnUntouchedClientIsWholeAndEveryByteIsCounted) {
    VerifyProgress last;
    std::size_t reports = 0;
    const auto health = verify_installed_client(game(), [&](const VerifyProgress& progress) {
        last = progress;
        ++reports;
    });
    ASSERT_TRUE(health.has_value());
    EXPECT_TRUE(health->whole());
    EXPECT_GT(reports, 0u);
    EXPECT_EQ(last.files_done, _record.files.size());
    EXPECT_EQ(last.file_count, _record.files.size());
    EXPECT_EQ(last.bytes_done, health->byte_count);
    EXPECT_EQ(last.byte_count, health->byte_count);
    EXPECT_THAT(test_support::log_messages(_logs / LOG_FILE_NAME),
                Contains("INFO Client verified: all 45 files whole"));
}

// One way of disturbing the client and the faults it must lead to. The label becomes part of the
// test's name, so it has to be unique and made of letters and digits.
struct VerifyDamage {
    const char* label;
    std::function<void(const fs::path& game)> damage;
    std::vector<FaultyFile> faulty;

    // Lets GoogleTest print the label in its messages in place of the struct's raw bytes.
    friend std::ostream& operator<<(std::ostream& stream, const VerifyDamage& c) {
        return stream << c.label;
    }
};

class VerifyDamageTest : public ClientVerifyTest,
                         public ::testing::WithParamInterface<VerifyDamage> {};

TEST_P(VerifyDamageTest, NamesTheFilesThatDifferFromTheRecord) {
    GetParam().damage(game());
    const auto health = verify_installed_client(game());
    ASSERT_TRUE(health.has_value());
    // Vectors compare in order, so the faults must come in the record's order, whichever thread
    // finishes first.
    EXPECT_EQ(health->faulty, GetParam().faulty);
    for (const FaultyFile& file : GetParam().faulty) {
        EXPECT_THAT(
            test_support::log_messages(_logs / LOG_FILE_NAME),
            Contains("WARNING " +
                     std::string(file.fault == FileFault::MISSING ? "Missing: " : "Damaged: ") +
                     file.path));
    }
}

// Flipping the lowest bit guarantees a different byte whatever was there, while the size stays the
// same, so a comparison of sizes can't reveal the change. The offset must be below the file's
// size.
void change_one_byte(const fs::path& file, std::size_t at) {
    std::string content = test_support::read_file(file);
    content[at] = static_cast<char>(content[at] ^ 0x01);
    fs::remove(file);
    write_file(file, content);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyDamageTest,
    ::testing::Values(VerifyDamage{"Missing",
                                   [](const fs::path& game) {
                                       fs::remove(game / "data" / "level2.pak");
                                   },
                                   {{"data/level2.pak", FileFault::MISSING}}},
                      VerifyDamage{"Shorter",
                                   [](const fs::path& game) {
                                       fs::resize_file(game / "data" / "level1.pak", 1000);
                                   },
                                   {{"data/level1.pak", FileFault::DAMAGED}}},
                      VerifyDamage{"OneByteChanged",
                                   [](const fs::path& game) {
                                       change_one_byte(game / "data" / "level1.pak", 777777);
                                   },
                                   {{"data/level1.pak", FileFault::DAMAGED}}},
                      VerifyDamage{"FolderWhereAFileWas",
                                   [](const fs::path& game) {
                                       fs::remove(game / "data" / "maps" / "a.map");
                                       // The path still exists, but as a folder, so the expected
                                       // fault is DAMAGED and not MISSING.
                                       fs::create_directory(game / "data" / "maps" / "a.map");
                                   },
                                   {{"data/maps/a.map", FileFault::DAMAGED}}},
                      VerifyDamage{"SeveralAtOnce",
                                   [](const fs::path& game) {
                                       change_one_byte(game / "main.exe", 0);
                                       // This file has 1000 + 39 = 1039 bytes, so offset 1038 is
                                       // its last one.
                                       change_one_byte(game / "sounds" / "sound39.ogg", 1038);
                                       // An absent file must be told apart from an empty one,
                                       // though the recorded size is 0.
                                       fs::remove(game / "empty.txt");
                                   },
                                   {{"main.exe", FileFault::DAMAGED},
                                    {"empty.txt", FileFault::MISSING},
                                    {"sounds/sound39.ogg", FileFault::DAMAGED}}},
                      VerifyDamage{"OnlyThePlayersFilesChanged",
                                   [](const fs::path& game) {
                                       write_file(game / "settings.cfg", "other settings");
                                       fs::remove(game / "data" / "mods" / "mine.pak");
                                   },
                                   {}}),
    [](const auto& test) { return std::string(test.param.label); });

// The reading shared out otherwise than by default: large files cut into ranges read on
// several threads, and more threads than there is work; a changed byte anywhere in a cut file,
// its last one or one on either side of a cut, is still found.
struct SharingCase {
    const char* label;
    VerifySharing sharing;
    // An offset must be below 1048576, the size of that file.
    std::optional<std::size_t> changed_byte;  // of data/level1.pak (1 MiB); nothing: untouched

    friend std::ostream& operator<<(std::ostream& stream, const SharingCase& c) {
        return stream << c.label;
    }
};

class VerifySharingTest : public ClientVerifyTest,
                          public ::testing::WithParamInterface<SharingCase> {};

// The record is passed in directly, since this entry point takes the sharing as an argument.
TEST_P(VerifySharingTest, JudgesEveryFileAsOneReadingWould) {
    if (GetParam().changed_byte) {
        change_one_byte(game() / "data" / "level1.pak", *GetParam().changed_byte);
    }
    VerifyProgress last;
    const auto health = verify_recorded_files(
        game(), _record, [&](const VerifyProgress& progress) { last = progress; }, {},
        GetParam().sharing);
    ASSERT_TRUE(health.has_value());
    const std::vector<FaultyFile> expected =
        GetParam().changed_byte ? std::vector<FaultyFile>{{"data/level1.pak", FileFault::DAMAGED}}
                                : std::vector<FaultyFile>{};
    EXPECT_EQ(health->faulty, expected);
    // The totals must be reached for a damaged file too: the changed byte leaves its size alone,
    // so there is as much to read as before.
    EXPECT_EQ(last.files_done, _record.files.size());
    EXPECT_EQ(last.bytes_done, health->byte_count);
}

// Must match the size SetUp gives data/level1.pak, as the last-byte cases are derived from it.
constexpr std::size_t LEVEL1_SIZE = 1 << 20;
// Three threads and ranges of 64 KiB: data/level1.pak splits into exactly 16 ranges, with the
// first cut between bytes 65535 and 65536.
constexpr VerifySharing CUT_EVERY_64K{3, 65536};

// With ranges of 100000 bytes the 1 MiB file gives ten full ranges and a last one of 48576 bytes.
// A range size of 1 << 30 exceeds the largest file, so nothing is cut and 32 threads share whole
// files.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerifySharingTest,
    ::testing::Values(SharingCase{"CutWhole", CUT_EVERY_64K, std::nullopt},
                      SharingCase{"CutLastByte", CUT_EVERY_64K, LEVEL1_SIZE - 1},
                      SharingCase{"CutFirstByte", CUT_EVERY_64K, 0},
                      SharingCase{"CutBeforeACut", CUT_EVERY_64K, 65535},
                      SharingCase{"CutAfterACut", CUT_EVERY_64K, 65536},
                      // Ranges that do not divide the file: the last one is short.
                      SharingCase{"UnevenCutsLastByte", VerifySharing{2, 100000}, LEVEL1_SIZE - 1},
                      SharingCase{"ManyThreadsFewFiles", VerifySharing{32, 1 << 30}, std::nullopt},
                      SharingCase{"ManyThreadsFewFilesDamaged", VerifySharing{32, 1 << 30},
                                  LEVEL1_SIZE / 2},
                      SharingCase{"OneThread", VerifySharing{1, 4096}, LEVEL1_SIZE - 1}),
    [](const auto& test) { return std::string(test.param.label); });

// The file spans 16 ranges, so a failure could be reported once per range; the test wants one
// entry in the list and one warning in the log.
TEST_F(ClientVerifyTest, ACutFileThatCannotBeReadIsNamedOnce) {
    if (const std::string why = test_support::UnreadableFile::unavailable_reason(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // Kept as a named variable so that the file stays unreadable until the test ends, including
    // during the verification.
    const test_support::UnreadableFile locked(game() / "data" / "level1.pak");
    const auto health = verify_recorded_files(game(), _record, {}, {}, CUT_EVERY_64K);
    ASSERT_TRUE(health.has_value());
    EXPECT_EQ(health->faulty, (std::vector<FaultyFile>{{"data/level1.pak", FileFault::DAMAGED}}));
    const std::vector<std::string> messages = test_support::log_messages(_logs / LOG_FILE_NAME);
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& message) {
                                return message.starts_with("WARNING Could not read ");
                            }),
              1);
}

// The file is present with its recorded size, so being unreadable has to count as DAMAGED, not
// MISSING.
TEST_F(ClientVerifyTest, AFileThatCannotBeReadIsDamaged) {
    if (const std::string why = test_support::UnreadableFile::unavailable_reason(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const test_support::UnreadableFile locked(game() / "data" / "level2.pak");
    const auto health = verify_installed_client(game());
    ASSERT_TRUE(health.has_value());
    EXPECT_EQ(health->faulty, (std::vector<FaultyFile>{{"data/level2.pak", FileFault::DAMAGED}}));
}

// The stop is requested before the call, so the outcome doesn't depend on timing. The empty
// optional keeps an abandoned check apart from one that found no faults.
TEST_F(ClientVerifyTest, AStopGivesNoAnswer) {
    StopSource source;
    source.request_stop();
    EXPECT_EQ(verify_installed_client(game(), {}, source.get_token()), std::nullopt);
}

// Here the optional does hold a value, with recorded false: a missing record is an answer, unlike
// a stop.
TEST_F(ClientVerifyTest, WithoutARecordNothingIsRead) {
    fs::remove(client_record_path(game()));
    const auto health = verify_installed_client(game());
    ASSERT_TRUE(health.has_value());
    EXPECT_FALSE(health->recorded);
}

}  // namespace
}  // namespace vireth
