// What the Linux side decides from a Wine prefix: who is its administrator, and how long a
// Wine call may keep the installer waiting.

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "support/as_other_user.h"
#include "support/stand_in_wine.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace vireth::platform {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// ---------------------------------------------------------------------------------------------
// The rights rule. Run as root, the test asks as the ordinary user `nobody`, in a child process
// that gives up root, with a prefix that user owns; run as an ordinary user, it asks as itself.

enum class PrefixState { OWN, READ_ONLY_SYSTEM_FOLDER, READ_ONLY_REGISTRY_FILE, ABSENT, FOREIGN };

// One row of the rights rule: the state the prefix is brought into, who asks, and the expected
// verdict. The texts are matched as substrings, since the full rule may contain the path of a
// temporary folder.
struct RightsCase {
    const char* name;
    PrefixState prefix;
    bool as_root;
    bool is_admin;
    const char* rule;  // a part of the rule logged

    friend std::ostream& operator<<(std::ostream& stream, const RightsCase& c) {
        return stream << c.name;
    }
};

// Asks query_admin_rights with WINEPREFIX=prefix, as `user` when given.
AdminQuery query_in_child(const fs::path& prefix, const passwd* user) {
    // Setting WINEPREFIX and giving up root happen in the child, so the test process keeps its own
    // environment and rights for the next case. The answer returns as text: the verdict, the rule
    // and the remedy, parted by line breaks.
    const std::string answer = test_support::answer_in_child(user, [&prefix] {
        ::setenv("WINEPREFIX", prefix.c_str(), 1);
        const AdminQuery query = query_admin_rights();
        return std::string(query.is_admin ? "1" : "0") + "\n" + query.rule + "\n" + query.remedy;
    });
    // For "0\nrule\nremedy" the breaks are at 1 and 6, so the rule is the 4 characters from
    // position 2 and the remedy starts at 7. Only the first two breaks separate fields: the rule
    // must not contain one, the remedy may.
    const auto first = answer.find('\n');
    const auto second = answer.find('\n', first + 1);
    // The second member does not travel through the text and stays empty, so a test cannot draw
    // anything from it.
    return {answer.front() == '1',
            {},
            answer.substr(first + 1, second - first - 1),
            answer.substr(second + 1)};
}

// Hands over a whole tree, the root folder first. lchown changes a link itself and not what it
// points to, so a link leading out of the tree does not give away a file elsewhere. Changing the
// owner like this takes root.
void give_to(const fs::path& root, const passwd& user) {
    ASSERT_EQ(::lchown(root.c_str(), user.pw_uid, user.pw_gid), 0);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), user.pw_uid, user.pw_gid), 0);
    }
}

class AdminRightsRule : public ::testing::TestWithParam<RightsCase> {};

TEST_P(AdminRightsRule, DecidesFromThePrefix) {
    const RightsCase& c = GetParam();
    const bool root = ::geteuid() == 0;
    // An ordinary user can neither ask as root nor own a prefix that is foreign to itself, so
    // those cases are skipped.
    if (!root && (c.as_root || c.prefix == PrefixState::FOREIGN)) {
        GTEST_SKIP() << "needs a run as root";
    }
    // Null stands for asking as the current user, which holds for the root case and for a run
    // without root. getpwnam returns static storage, so a later call to it may overwrite this
    // entry.
    const passwd* ordinary = root && !c.as_root ? ::getpwnam("nobody") : nullptr;
    if (root && !c.as_root) {
        ASSERT_NE(ordinary, nullptr) << "the user nobody is needed";
    }
    TempDir work;
    const fs::path prefix = work / "prefix";
    if (c.prefix != PrefixState::ABSENT) {
        test_support::write_file_prefix(prefix, "win64");
    }
    // A FOREIGN prefix keeps root as its owner, which is why its expected rule names user id 0. In
    // the other cases the temporary folder is handed over together with what is in it.
    if (ordinary && c.prefix != PrefixState::FOREIGN) {
        give_to(work.path(), *ordinary);
    }
    if (c.prefix == PrefixState::READ_ONLY_SYSTEM_FOLDER) {
        // Read and execute still let the owner enter and list the folder, but not create anything
        // in it.
        fs::permissions(prefix / "drive_c" / "windows" / "system32",
                        fs::perms::owner_read | fs::perms::owner_exec);
    }
    if (c.prefix == PrefixState::READ_ONLY_REGISTRY_FILE) {
        // Replaces all permission bits, so the owner can read the file but no longer write it.
        fs::permissions(prefix / "user.reg", fs::perms::owner_read);
    }

    const AdminQuery query = query_in_child(prefix, ordinary);
    EXPECT_EQ(query.is_admin, c.is_admin);
    EXPECT_THAT(query.rule, HasSubstr(c.rule));
    if (c.is_admin) {
        EXPECT_THAT(query.remedy, IsEmpty());
    } else {
        EXPECT_THAT(query.remedy, HasSubstr("WINEPREFIX=$HOME/.wine-vireth wineboot -i"));
        EXPECT_THAT(query.remedy, HasSubstr("chown -R"));
    }
    // Asking must not bring a prefix into being: in the ABSENT case the folder still has to be
    // missing afterwards.
    EXPECT_EQ(fs::exists(prefix), c.prefix != PrefixState::ABSENT) << "the rule creates nothing";
}

// The two flags in each row are as_root and is_admin, in that order. ReadOnlySystemFolder and Root
// prepare the same prefix and expect opposite verdicts, because root is not held back by
// permission bits. A missing prefix counts as administrator.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, AdminRightsRule,
    ::testing::Values(RightsCase{"PrefixWritable", PrefixState::OWN, false, true,
                                 "can write its folder, system folder and registry files"},
                      RightsCase{"ReadOnlySystemFolder", PrefixState::READ_ONLY_SYSTEM_FOLDER,
                                 false, false, "/drive_c/windows/system32 of the Wine prefix"},
                      RightsCase{"ReadOnlyRegistryFile", PrefixState::READ_ONLY_REGISTRY_FILE,
                                 false, false, "/user.reg of the Wine prefix"},
                      RightsCase{"NoPrefix", PrefixState::ABSENT, false, true,
                                 "there is no Wine prefix at"},
                      RightsCase{"PrefixOfAnotherUser", PrefixState::FOREIGN, false, false,
                                 "belongs to another user (user id 0)"},
                      RightsCase{"Root", PrefixState::READ_ONLY_SYSTEM_FOLDER, true, true,
                                 "the effective user is root"}),
    [](const auto& test) { return std::string(test.param.name); });

// ---------------------------------------------------------------------------------------------
// Wine calls under a time limit and a stop.

constexpr const char* VC_KEY = "SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64";

// The limit of 300 ms has to show up in three ways: the timed_out flag, the figure in the error
// text, and a tool that is no longer running. The count of one start also rules out a silent
// second attempt.
TEST(UnresponsiveWine, TheRegistryReadEndsAtItsTimeLimitAndEndsTheTool) {
    const test_support::UnresponsiveWine wine;
    const RegistryReadResult read = read_local_machine_value(
        VC_KEY, "Installed", RegistryView::BITS_64, std::chrono::milliseconds(300));
    EXPECT_TRUE(read.timed_out);
    EXPECT_FALSE(read.stopped);
    EXPECT_FALSE(read.value);
    EXPECT_EQ(read.error, "Wine's reg did not answer within 300 ms");
    EXPECT_EQ(wine.started().size(), 1u);
    EXPECT_FALSE(wine.any_running());
}

TEST(UnresponsiveWine, AStopEndsTheRegistryReadAndTheTool) {
    const test_support::UnresponsiveWine wine;
    std::atomic<bool> stop = false;
    // The stop is held back until the tool has started. Set any earlier, it could end the read
    // before there was a process to end, and the last expectation would hold for the wrong reason.
    std::thread stopper([&] {
        test_support::wait_until([&] { return !wine.started().empty(); });
        stop = true;
    });
    // Ten minutes is far beyond what the test needs, so an early return can be put down to the
    // stop and not to the time limit.
    const RegistryReadResult read =
        read_local_machine_value(VC_KEY, "Installed", RegistryView::BITS_64,
                                 std::chrono::minutes(10), [&stop] { return stop.load(); });
    // The thread refers to wine and stop by reference, so it has to finish before they go out of
    // scope; destroying a thread that is still joinable would also terminate the program.
    stopper.join();
    EXPECT_TRUE(read.stopped);
    EXPECT_FALSE(read.timed_out);
    EXPECT_FALSE(read.value);
    EXPECT_FALSE(wine.any_running());
}

}  // namespace
}  // namespace vireth::platform
