/*
 * Runs the cleanup on a real temporary game folder and judges it by what is left on disk and by
 * the lines in the log. A fixture case plants files, folders or links, may change a setting, calls
 * the cleanup and then reads both back. Settings are read from the config anew at each call, so a
 * change has to come before the call it is meant for. Removal has to stay within the game folder
 * and to the names it expects, so many cases also plant something that must survive.
 */
#include "engine/runtime/cleanup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/logger.h"
#include "engine/transfer/resume_record.h"
#ifndef _WIN32
#include "support/file_system_faults.h"
#endif
#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace vireth::cleanup {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_file;
using ::testing::ElementsAre;

// Links need a system that makes them: libstdc++ on Windows (and under Wine) answers "not
// implemented", and those cases then skip.
bool make_link(const fs::path& target, const fs::path& link, bool folder) {
    // With an error code the calls report a failure instead of throwing, so a caller can skip its
    // case when the answer is false.
    std::error_code error;
    // Windows tells links to folders from links to files, so the caller says which kind it wants.
    if (folder) {
        fs::create_directory_symlink(target, link, error);
    } else {
        fs::create_symlink(target, link, error);
    }
    return !error;
}

class CleanupTest : public ::testing::Test {
protected:
    // The game folder is one level below the temporary folder. That leaves room beside it for
    // things such as `outside` and `elsewhere`, which show whether a removal got out of the game
    // folder.
    void SetUp() override {
        fs::create_directories(_base / "base");
        setup_logging(_logs.path());
    }
    // TearDown runs before the fixture's members are destroyed, so logging has stopped by the time
    // `_logs` goes.
    void TearDown() override { stop_logging(); }

    fs::path base() const { return _base / "base"; }
    std::string at(const fs::path& relative) const { return (base() / relative).string(); }
    // The first five messages are in the log before a case does anything, and are dropped so that
    // element 0 is the first line of the cleanup. The log must hold at least five messages, and a
    // change in how many lines the start of logging writes must be made here too. Each call reads
    // the whole log again, so lines of earlier cleanups in the same case stay in the result.
    std::vector<std::string> logged() const {
        auto messages = test_support::log_messages(_logs / LOG_FILE_NAME);
        return {messages.begin() + 5, messages.end()};
    }

    TempDir _base;
    // The log has a folder of its own, so it is never among the files a cleanup looks at.
    TempDir _logs;
    ConfigMap _config = DEFAULT_CONFIG;
};

// The opening and the closing line come even when there is nothing to remove, so every full
// cleanup adds at least two lines.
TEST_F(CleanupTest, NothingPresentLogsOnlyTheTwoOwnLines) {
    full_cleanup(base(), read_settings(_config));
    EXPECT_THAT(logged(), ElementsAre("INFO Running full cleanup...", "INFO Cleanup complete"));
    EXPECT_FALSE(has_temp_files(base(), read_settings(_config)));
}

TEST_F(CleanupTest, RemovesTheFiveTargetsAndLeavesTheClientAlone) {
    for (const char* archive : {"vcredist.zip", "directx.zip", "virethclient.zip"}) {
        write_file(base() / archive, "zip");
    }
    write_file(base() / "vcredist" / "install_vcredist.bat", "@exit 0");
    // A file in a subfolder makes sure the folder is removed with all it holds, not just when it
    // is empty or flat.
    write_file(base() / "directx" / "sub" / "dxsetup.exe", "x");
    write_file(base() / "main.exe", "game");
    write_file(base() / "config.json", "{}");
    write_file(base() / "data" / "level1.pak", "pak");

    // The order counts here: each archive comes before its folder, and the log below must name the
    // removals in the same order as this list.
    EXPECT_EQ(
        get_cleanup_targets(base(), read_settings(_config)),
        (std::vector<fs::path>{base() / "vcredist.zip", base() / "vcredist", base() / "directx.zip",
                               base() / "directx", base() / "virethclient.zip"}));
    full_cleanup(base(), read_settings(_config));
    EXPECT_THAT(logged(),
                ElementsAre("INFO Running full cleanup...", "INFO Removed: " + at("vcredist.zip"),
                            "INFO Removed: " + at("vcredist"), "INFO Removed: " + at("directx.zip"),
                            "INFO Removed: " + at("directx"),
                            "INFO Removed: " + at("virethclient.zip"), "INFO Cleanup complete"));
    EXPECT_FALSE(has_temp_files(base(), read_settings(_config)));
    EXPECT_TRUE(fs::exists(base() / "main.exe"));
    EXPECT_TRUE(fs::exists(base() / "config.json"));
    EXPECT_TRUE(fs::exists(base() / "data" / "level1.pak"));

    full_cleanup(base(), read_settings(_config));
    // The count spans both runs: 1 + 5 + 1 = 7 lines from the first and 2 from the second make 9.
    EXPECT_EQ(logged().size(), 9u) << "a second cleanup removes nothing and logs its two lines";
}

// A download killed with the installer leaves the body it had fetched beside the archive's
// name; without a record of where it came from it cannot be continued, and the cleanup takes
// it with the archive, and only a file of that exact name.
TEST_F(CleanupTest, TheBodyOfAKilledDownloadGoesWithItsArchive) {
    write_file(base() / "directx.zip.part", "half a download");
    write_file(base() / "virethclient.zip.part", "a third of a download");
    write_file(base() / "settings.part", "the player's own");

    // The parts are targets by themselves, with no archive beside them.
    EXPECT_EQ(
        get_cleanup_targets(base(), read_settings(_config)),
        (std::vector<fs::path>{base() / "directx.zip.part", base() / "virethclient.zip.part"}));
    full_cleanup(base(), read_settings(_config));
    // A part that is given up leaves two lines, the reason first and then the removal.
    EXPECT_THAT(logged(), ElementsAre("INFO Running full cleanup...",
                                      "INFO Not keeping " + at("directx.zip.part") +
                                          ": nothing records where it came from",
                                      "INFO Removed: " + at("directx.zip.part"),
                                      "INFO Not keeping " + at("virethclient.zip.part") +
                                          ": nothing records where it came from",
                                      "INFO Removed: " + at("virethclient.zip.part"),
                                      "INFO Cleanup complete"));
    EXPECT_TRUE(fs::exists(base() / "settings.part"));
}

// A part that its record says came from the archive's configured address, and not more than 7
// days ago, stays for the next download to continue; any other goes, and the log says why.
struct KeptPartCase {
    const char* label;
    const char* recorded_url;  // nullptr: the configured one
    // How far back the record's file time is set before the cleanup runs.
    std::chrono::hours age;
    const char* not_kept_because;  // nullptr: kept
};

class KeptPart : public CleanupTest, public ::testing::WithParamInterface<KeptPartCase> {};

TEST_P(KeptPart, StaysWhileItCanBeContinued) {
    // Each case writes a part and its record, runs a full cleanup and expects both files to share
    // one fate. A null `not_kept_because` means both stay; otherwise both go and the log gives
    // that reason.
    const KeptPartCase& c = GetParam();
    const std::string configured = _config["client_download_url"].get<std::string>();
    write_file(base() / "virethclient.zip.part", "a third of a download");
    write_resume_record(base() / "virethclient.zip",
                        {c.recorded_url ? c.recorded_url : configured, "\"v1\"", 3000});
    // The age is taken from the modification time of the record's file. It is set after the record
    // is written, since writing gives the file the current time.
    fs::last_write_time(resume_record_path(base() / "virethclient.zip"),
                        fs::file_time_type::clock::now() - c.age);

    full_cleanup(base(), read_settings(_config));
    const bool kept = c.not_kept_because == nullptr;
    EXPECT_EQ(fs::exists(base() / "virethclient.zip.part"), kept);
    EXPECT_EQ(fs::exists(resume_record_path(base() / "virethclient.zip")), kept);
    EXPECT_THAT(
        logged(),
        ::testing::Contains(
            kept ? "INFO Keeping " + at("virethclient.zip.part") + " to continue its download"
                 : "INFO Not keeping " + at("virethclient.zip.part") + ": " + c.not_kept_because));
    // No target is left either way: a part that was given up is gone, and one that is kept does
    // not count as a target.
    EXPECT_EQ(get_cleanup_targets(base(), read_settings(_config)).empty(), true);
}

// Each row that is not kept breaks one condition only, so its reason is certain. Seven days are
// 168 hours: 24 * 6 = 144 is within them and 24 * 7 + 1 = 169 is just over, while the changed
// address comes with a record only one hour old.
INSTANTIATE_TEST_SUITE_P(
    Parts, KeptPart,
    ::testing::Values(KeptPartCase{"Recent", nullptr, std::chrono::hours(24 * 6), nullptr},
                      KeptPartCase{"OlderThanAWeek", nullptr, std::chrono::hours(24 * 7 + 1),
                                   "it is older than 7 days"},
                      KeptPartCase{"AddressChanged", "https://old.example/virethclient.zip",
                                   std::chrono::hours(1), "its download's address has changed"}),
    [](const auto& test) { return std::string(test.param.label); });

// Once the setting names another folder, the default name `vcredist` means nothing to the cleanup,
// and a folder called that must stay.
TEST_F(CleanupTest, ConfiguredFolderNameIsUsed) {
    _config["vcredist_folder_name"] = "vc_runtime";
    write_file(base() / "vc_runtime" / "install_vcredist.bat", "");
    write_file(base() / "vcredist" / "keep.txt", "");
    cleanup_vcredist(base(), read_settings(_config));
    EXPECT_FALSE(fs::exists(base() / "vc_runtime"));
    EXPECT_TRUE(fs::exists(base() / "vcredist" / "keep.txt"));
}

struct UnplainCase {
    const char* label;
    // The value for `directx_folder_name`; `<absolute>` stands for a path that is known only when
    // the case runs.
    std::string folder_name;
};

class UnplainFolderName : public CleanupTest, public ::testing::WithParamInterface<UnplainCase> {};

TEST_P(UnplainFolderName, OnlyWarnsAndRemovesNothing) {
    std::string name = GetParam().folder_name;
    if (name == "<absolute>") {
        name = (_base / "elsewhere").string();
    }
    // There is a real folder with something in it wherever the names lead, so a removal that went
    // through would show in the checks at the end.
    fs::create_directories(_base / "elsewhere" / "keep");
    fs::create_directories(base() / "a" / "b" / "keep");
    // On POSIX a colon and a backslash are ordinary characters, so this is a single folder inside
    // the game folder. The name would match it there if it were not refused.
    fs::create_directories(base() / "C:\\x" / "keep");
    _config["directx_folder_name"] = name;

    cleanup_directx(base(), read_settings(_config));

    // Joining an absolute path gives that path alone, so for that case the warning names the
    // folder outside and not one below the game folder.
    const fs::path joined = base() / name;
    EXPECT_THAT(logged(),
                ElementsAre("WARNING Skipping cleanup of unexpected folder: " + joined.string()));
    EXPECT_TRUE(fs::exists(_base / "elsewhere" / "keep"));
    EXPECT_TRUE(fs::exists(base() / "a" / "b" / "keep"));
    EXPECT_TRUE(fs::exists(base() / "C:\\x" / "keep"));
    // With `..` the joined path is the parent of the game folder, and removing it would take the
    // game folder too.
    EXPECT_TRUE(fs::exists(base()));
}

INSTANTIATE_TEST_SUITE_P(Names, UnplainFolderName,
                         ::testing::Values(UnplainCase{"parent", ".."},
                                           UnplainCase{"nested", "a/b"},
                                           UnplainCase{"drive", "C:\\x"},
                                           UnplainCase{"absolute", "<absolute>"}),
                         [](const auto& test) { return std::string(test.param.label); });

// An archive's name is only good for a file. A folder that bears it is neither removed nor warned
// about, unlike an unplain folder name in the settings, which does get a warning.
TEST_F(CleanupTest, FolderNamedLikeAnArchiveIsLeftAloneSilently) {
    fs::create_directories(base() / "vcredist.zip" / "inner");
    cleanup_vcredist(base(), read_settings(_config));
    EXPECT_TRUE(fs::exists(base() / "vcredist.zip" / "inner"));
    EXPECT_TRUE(logged().empty());
}

TEST_F(CleanupTest, LinksInsideTheFolderAreRemovedAsLinksNeverFollowed) {
    write_file(_base / "outside" / "precious.txt", "keep me");
    write_file(base() / "vcredist" / "install_vcredist.bat", "");
    // Both kinds of link are tried, since following either would reach the file outside: the
    // folder link by going down into it, the file link by opening its target.
    if (!make_link(_base / "outside", base() / "vcredist" / "folder_link", true) ||
        !make_link(_base / "outside" / "precious.txt", base() / "vcredist" / "file_link", false)) {
        GTEST_SKIP() << "this system cannot create symbolic links";
    }
    cleanup_vcredist(base(), read_settings(_config));
    // `symlink_status` looks at the entry itself, so even a link whose target is gone would count
    // as still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(base() / "vcredist")));
    EXPECT_EQ(test_support::read_file(_base / "outside" / "precious.txt"), "keep me");
}

TEST_F(CleanupTest, FolderThatIsItselfALinkIsNeitherFollowedNorRemoved) {
    write_file(_base / "outside" / "precious.txt", "keep me");
    if (!make_link(_base / "outside", base() / "directx", true)) {
        GTEST_SKIP() << "this system cannot create symbolic links";
    }
    cleanup_directx(base(), read_settings(_config));
    // `is_symlink` does not follow the link, so this proves that the link itself is still in place
    // and not just its target.
    EXPECT_TRUE(fs::is_symlink(base() / "directx"));
    EXPECT_TRUE(fs::exists(_base / "outside" / "precious.txt"));
    EXPECT_TRUE(logged().empty());
}

TEST_F(CleanupTest, ArchiveThatIsALinkIsNotDeleted) {
    write_file(_base / "outside.zip", "zip");
    if (!make_link(_base / "outside.zip", base() / "virethclient.zip", false)) {
        GTEST_SKIP() << "this system cannot create symbolic links";
    }
    cleanup_client_zip(base());
    EXPECT_TRUE(fs::exists(_base / "outside.zip"));
    // Every removal writes a line, so an empty log shows that the link was left alone as well as
    // its target.
    EXPECT_TRUE(logged().empty());
}

// On Windows an archive held open by another program cannot be deleted. Natively nothing holds
// a file against deletion; a folder without write access refuses it just as well.
TEST_F(CleanupTest, ArchiveThatCannotBeRemovedIsReportedAndTheOthersAreStillHandled) {
    write_file(base() / "vcredist.zip", "zip");
    write_file(base() / "directx.zip", "zip");
    {
#ifdef _WIN32
        std::ifstream held_vcredist(base() / "vcredist.zip");
        std::ifstream held_directx(base() / "directx.zip");
#else
        // On POSIX, deleting a file needs write access to the folder that holds it, so the folder
        // is locked and not the archives.
        test_support::WithoutWriteAccess locked(base());
#endif
        // The streams or the lock live only in this block, so the files are free again before the
        // checks below and before the temporary folder goes.
        full_cleanup(base(), read_settings(_config));
    }
    const auto lines = logged();
    ASSERT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
    for (const auto& [index, archive] :
         {std::pair{1, "vcredist.zip"}, std::pair{3, "directx.zip"}}) {
        EXPECT_THAT(lines[index],
                    ::testing::StartsWith("WARNING Failed to remove " + at(archive) + ": "));
        EXPECT_EQ(lines[index + 1], "WARNING Failed to remove: " + at(archive));
    }
    EXPECT_TRUE(fs::exists(base() / "vcredist.zip"));
    EXPECT_TRUE(fs::exists(base() / "directx.zip"));
}

// What a crash in the middle of a client install leaves behind.
TEST_F(CleanupTest, ClientStagingFolderIsATarget) {
    write_file(base() / "virethclient.staging" / "incoming" / "client" / "main.exe", "MZ");
    write_file(base() / "main.exe", "MZ the game");
    // The staging folder is one target as a whole, however deep its content; the files in it are
    // not listed.
    EXPECT_EQ(get_cleanup_targets(base(), read_settings(_config)),
              std::vector<fs::path>{base() / "virethclient.staging"});
    full_cleanup(base(), read_settings(_config));
    EXPECT_THAT(logged(), ElementsAre("INFO Running full cleanup...",
                                      "INFO Removed: " + at("virethclient.staging"),
                                      "INFO Cleanup complete"));
    EXPECT_FALSE(fs::exists(base() / "virethclient.staging"));
    // It shares its name with the file in the staging folder, and only that one may go.
    EXPECT_TRUE(fs::exists(base() / "main.exe"));
}

#ifndef _WIN32
TEST_F(CleanupTest, FolderThatCannotBeEmptiedIsAWarningThatSaysWhatIsLeft) {
    write_file(base() / "vcredist" / "locked" / "keep.dll", "in use");
    {
        // Only the inner folder is locked. Its file cannot be deleted, so `locked` cannot be
        // emptied, and so `vcredist` has to stay as well.
        test_support::WithoutWriteAccess locked(base() / "vcredist" / "locked");
        cleanup_vcredist(base(), read_settings(_config));
    }
    // The two items are the folder `locked` and the file in it, named relative to `vcredist`,
    // which is not counted itself.
    EXPECT_THAT(logged(), ElementsAre("WARNING Failed to remove " + at("vcredist") +
                                      ": 2 items are left, among them: locked, locked/keep.dll"));
    EXPECT_TRUE(fs::exists(base() / "vcredist" / "locked" / "keep.dll"));
}
#endif

TEST(PlainComponent, Rule) {
    // Leading dots do no harm: only a name that is exactly `.` or `..` is refused, so `...x`
    // passes.
    for (const char* plain : {"vcredist", "dx 9", "a.b", "...x"}) {
        EXPECT_TRUE(is_plain_component(plain)) << plain;
    }
    // The rule is the same on every system. A backslash or a colon is refused on POSIX too, where
    // a file name may hold one, and so is the empty name, which would join to the game folder
    // itself.
    for (const char* unplain : {"", ".", "..", "a/b", "a\\b", "C:", "x:y"}) {
        EXPECT_FALSE(is_plain_component(unplain)) << unplain;
    }
}

}  // namespace
}  // namespace vireth::cleanup
