/*
 * Puts calls to the platform layer next to facts the test can establish by another route: the
 * standard library for the program's path and the environment, and a folder built on the spot for
 * directory entries. Two of the checks rely on the test program's file name starting with
 * platform_tests, so renaming the executable breaks them. The tests share no fixture and need no
 * order, but the environment variable set here stays set for the rest of the process.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "support/temp_dir.h"

namespace vireth::platform {
namespace {

TEST(ExecutablePath, IsAbsoluteAndNamesThisTestProgram) {
    const std::filesystem::path path = executable_path();
    EXPECT_TRUE(path.is_absolute());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    // Asking rfind for position 0 makes this a prefix test, so a longer stem such as
    // platform_tests_debug passes too.
    EXPECT_EQ(path.stem().string().rfind("platform_tests", 0), 0u) << path;
    EXPECT_EQ(path, std::filesystem::canonical(path)) << "links are resolved";
}

TEST(ProcessArguments, StartWithTheProgram) {
    const auto arguments = process_arguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_NE(arguments.front().find("platform_tests"), std::string::npos);
}

TEST(EnvironmentVariable, OverwritesAnEarlierValue) {
    set_environment_variable("VIRETH_PLATFORM_TEST", "first");
    set_environment_variable("VIRETH_PLATFORM_TEST", "software");
    const char* value = std::getenv("VIRETH_PLATFORM_TEST");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "software");
}

TEST(DpiAwareness, NeverFails) {
    const DpiAwareness result = make_process_dpi_aware();
#ifdef _WIN32
    EXPECT_NE(result, DpiAwareness::UNAVAILABLE);
#else
    EXPECT_EQ(result, DpiAwareness::UNAVAILABLE);
#endif
}

// The installed-client check asks a folder about many names at once: each answer says what
// stands there without following a link, with a file's size.
TEST(LookUpEntries, TellsFilesFoldersLinksAndNothingApartWithoutFollowingLinks) {
    test_support::TempDir base;
    test_support::write_file(base / "game" / "main.exe", "MZ twelve by");
    std::filesystem::create_directories(base / "game" / "data");
    test_support::write_file(base / "elsewhere" / "target.dll", "not the game's");
    std::error_code link_error;
    // Creating a link can fail, for instance on Windows without the needed privilege. The error is
    // kept rather than thrown, and the last expectation then wants NOTHING for linked.dll, because
    // no entry of that name exists.
    std::filesystem::create_symlink(base / "elsewhere" / "target.dll", base / "game" / "linked.dll",
                                    link_error);

    std::error_code error;
    const std::vector<EntryFacts> facts =
        look_up_entries(base / "game", {"main.exe", "data", "absent.pak", "linked.dll"}, error);

    EXPECT_FALSE(error);
    // The answers are read by index in the order of the names asked for, so the count has to be
    // right before any of them is touched.
    ASSERT_EQ(facts.size(), 4u);
    EXPECT_EQ(facts[0].kind, EntryKind::FILE);
    // The text written to main.exe is 12 characters long, blanks included.
    EXPECT_EQ(facts[0].size, 12u);
    EXPECT_EQ(facts[1].kind, EntryKind::FOLDER);
    EXPECT_EQ(facts[2].kind, EntryKind::NOTHING);
    EXPECT_EQ(facts[3].kind, link_error ? EntryKind::NOTHING : EntryKind::LINK);
}

TEST(LookUpEntries, AFolderThatCannotBeOpenedSaysSoForEveryName) {
    test_support::TempDir base;
    test_support::write_file(base / "a file", "not a folder");
    // Two different failures are covered: a path that does not exist, and a path that exists but
    // is a regular file.
    for (const char* folder : {"missing", "a file"}) {
        std::error_code error;
        const auto facts = look_up_entries(base / folder, {"main.exe", "data"}, error);
        EXPECT_TRUE(error) << folder;
        ASSERT_EQ(facts.size(), 2u);
        // OTHER rather than NOTHING keeps a folder that could not be read from looking like one
        // where the names are absent.
        EXPECT_EQ(facts[0].kind, EntryKind::OTHER) << folder;
        EXPECT_EQ(facts[1].kind, EntryKind::OTHER) << folder;
    }
}

}  // namespace
}  // namespace vireth::platform
