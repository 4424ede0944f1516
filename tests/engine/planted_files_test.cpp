// Whoever can write the game folder can leave anything where the installer keeps its own files:
// a link or a second name (hard link) of a file elsewhere, a FIFO, a device, a folder, a file far
// larger than a true one. Each of the installer's files is tried with each of them: the file
// elsewhere keeps its bytes, nothing waits or fills the memory, the reader answers as for a
// missing or unusable file, and what was found is named with the path.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>

#include "engine/client/client_files.h"
#include "engine/client/client_placement.h"
#include "engine/client/client_record.h"
#include "engine/core/config_loader.h"
#include "engine/core/game_folder_lock.h"
#include "engine/core/logger.h"
#include "engine/runtime/installer_record.h"
#include "engine/transfer/resume_record.h"
#include "support/captured_stdout.h"
#include "support/log_reader.h"
#include "support/planted_file.h"
#include "support/temp_dir.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::Planted;
using test_support::TempDir;

constexpr const char* OUTSIDE_BYTES = "a file outside the game folder, not the installer's";
constexpr std::uintmax_t MEGABYTE = 1024 * 1024;

// One of the installer's own files: where it lies, how large a planted one must be to be more
// than a true one, and a use of it by the code that reads it, which says whether the answer was
// the safe one (for the lock: a refusal to run; for the others: no content taken from it).
struct OwnFile {
    const char* label;
    fs::path relative;
    std::uintmax_t oversize;
    std::function<bool(const fs::path& base)> answers_safely;
};

const OwnFile OWN_FILES[] = {
    {"Lock", GAME_FOLDER_LOCK_NAME, 0,
     [](const fs::path& base) { return GameFolderLock(base).refused(); }},
    {"Config", "config.json", 5 * MEGABYTE,
     [](const fs::path& base) { return load_config(base) == DEFAULT_CONFIG; }},
    {"ClientRecord", CLIENT_RECORD_NAME, 65 * MEGABYTE,
     [](const fs::path& base) {
         try {
             read_client_record(base);
         } catch (const std::runtime_error& refused) {
             get_logger()->error("{}", refused.what());
             return !has_recorded_client(base);
         }
         return false;
     }},
    {"PlacementJournal", fs::path(CLIENT_STAGING_FOLDER_NAME) / CLIENT_PLACEMENT_JOURNAL,
     129 * MEGABYTE,
     [](const fs::path& base) {
         return recover_client_placement(
                    base / CLIENT_STAGING_FOLDER_NAME / CLIENT_PLACEMENT_JOURNAL, base) ==
                PlacementRecovery::FAILED;
     }},
    {"ResumeRecord", "vcredist.zip.resume", MEGABYTE,
     [](const fs::path& base) { return !read_resume_record(base / "vcredist.zip"); }},
    {"RunningRecord", fs::path("vcredist") / installer_record::RECORD_FILE_NAME, MEGABYTE,
     [](const fs::path& base) { return !installer_record::running_in(base / "vcredist"); }},
};

// What the refusal names, for each kind.
const char* found_text(Planted kind) {
    switch (kind) {
        case Planted::LINK:
        case Planted::DANGLING_LINK:
            return "a link, not a file of the installer's own";
        case Planted::HARD_LINK:
            return "a file with other names (hard links)";
        case Planted::FIFO:
            return "a FIFO, not a file";
        case Planted::DEVICE:
            return "a device, not a file";
        case Planted::FOLDER:
            return "a folder, not a file";
        case Planted::OVERSIZED:
            return "a file of its kind holds";
    }
    return "?";
}

class PlantedFileTest : public ::testing::TestWithParam<std::tuple<const OwnFile*, Planted>> {
protected:
    void SetUp() override {
        test_support::write_file(outside(), OUTSIDE_BYTES);
        setup_logging(_logs.path());
    }
    void TearDown() override { stop_logging(); }

    fs::path outside() const { return _elsewhere / "outside.txt"; }

    TempDir _base;
    TempDir _elsewhere;
    TempDir _logs;
};

TEST_P(PlantedFileTest, IsNotTakenForTheInstallersOwn) {
    const auto [own, kind] = GetParam();
    if (kind == Planted::OVERSIZED && own->oversize == 0) {
        GTEST_SKIP() << "only its first line is ever read";
    }
    const fs::path planted = _base / own->relative;
    if (const std::string why = test_support::plant(kind, planted, outside(), own->oversize);
        !why.empty()) {
        GTEST_SKIP() << why;
    }
    test_support::CapturedStdout out;

    EXPECT_TRUE(own->answers_safely(_base.path()));

    EXPECT_EQ(test_support::read_file(outside()), OUTSIDE_BYTES);
    if (kind == Planted::DANGLING_LINK) {
        EXPECT_FALSE(fs::exists(_elsewhere / "nothing here")) << "created through the link";
    }
    // Said once where a person will look: the log, or for the configuration (read before the
    // log exists) standard output.
    const std::string said = test_support::read_file(_logs / LOG_FILE_NAME) + out.text();
    EXPECT_THAT(said, ::testing::HasSubstr(found_text(kind)));
    EXPECT_THAT(said, ::testing::HasSubstr(planted.filename().string()));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, PlantedFileTest,
                         ::testing::Combine(::testing::ValuesIn([] {
                                                std::vector<const OwnFile*> files;
                                                for (const OwnFile& file : OWN_FILES) {
                                                    files.push_back(&file);
                                                }
                                                return files;
                                            }()),
                                            ::testing::Values(Planted::LINK, Planted::DANGLING_LINK,
                                                              Planted::HARD_LINK, Planted::FIFO,
                                                              Planted::DEVICE, Planted::FOLDER,
                                                              Planted::OVERSIZED)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param)->label) +
                                    test_support::planted_name(std::get<1>(test.param));
                         });

}  // namespace
}  // namespace vireth
