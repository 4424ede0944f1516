/*
 * Checks how names stored in a zip archive become relative paths that stay below the folder being
 * unpacked to. Clean_entry_path either returns a cleaned path with a folder flag or gives a
 * refusal for names Windows cannot hold, and the two table-driven suites cover these outcomes. The
 * last test covers lies_below, which judges whether a finished path is inside a target.
 */
#include "engine/zip/zip_entry_path.h"

#include <gtest/gtest.h>

namespace vireth {
namespace {

struct NameCase {
    const char* name;
    // May be empty, as for "..." or "../", when no component survives the cleaning.
    const char* expected;  // generic form of the cleaned relative path
    bool is_folder;
};

class CleanEntryPathTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(CleanEntryPathTest, KeepsEveryNameBelowTheTarget) {
    const NameCase& c = GetParam();
    const ZipEntryPath cleaned = clean_entry_path(c.name);
    // generic_string writes forward slashes on every platform, so one table serves Windows and
    // Linux.
    EXPECT_EQ(cleaned.relative.generic_string(), c.expected) << c.name;
    EXPECT_EQ(cleaned.is_folder, c.is_folder) << c.name;
}

// Parent steps are dropped, not resolved: "a/../b" becomes a/b, not b. A single letter before a
// colon is a drive and goes, so "C:x" gives x, while "1:x" keeps its start as 1_x. A network
// prefix loses server and share.
INSTANTIATE_TEST_SUITE_P(
    HostileAndOrdinaryNames, CleanEntryPathTest,
    ::testing::Values(
        NameCase{"a.txt", "a.txt", false}, NameCase{"dir/sub/", "dir/sub", true},
        NameCase{"../x", "x", false}, NameCase{"..\\x", "x", false}, NameCase{"C:\\x", "x", false},
        NameCase{"C:x", "x", false}, NameCase{"\\\\server\\share\\x", "x", false},
        NameCase{"//server/share/x", "x", false}, NameCase{"\\\\server", "server", false},
        NameCase{"/abs", "abs", false}, NameCase{"a/../b", "a/b", false},
        NameCase{"a\\.\\b", "a/b", false}, NameCase{"con:tent", "con_tent", false},
        NameCase{"1:x", "1_x", false}, NameCase{"a?*.txt", "a__.txt", false},
        NameCase{"<>|\"", "____", false}, NameCase{"CONSOLE.txt", "CONSOLE.txt", false},
        NameCase{"COM10", "COM10", false}, NameCase{"nul_x.dll", "nul_x.dll", false},
        NameCase{"dots/.../x", "dots/x", false}, NameCase{"./a//b/", "a/b", true},
        NameCase{"...", "", false}, NameCase{"../", "", true}, NameCase{"", "", false},
        NameCase{"caf\xc3\xa9/\xe6\x97\xa5.txt", "caf\xc3\xa9/\xe6\x97\xa5.txt", false},
        // Windows drops the dots and blanks that end a name; a component left empty goes.
        NameCase{"name...", "name", false}, NameCase{"blank ", "blank", false},
        NameCase{"folder. /x", "folder/x", false}, NameCase{"a/. /b", "a/b", false},
        NameCase{"a/ . ./b", "a/b", false}, NameCase{"trail. /", "trail", true},
        NameCase{" lead", " lead", false}, NameCase{"CONSOLE. ", "CONSOLE", false}));

class RefusedEntryPathTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusedEntryPathTest, NamesWindowsCannotKeepAreRefused) {
    EXPECT_FALSE(clean_entry_path(GetParam()).refusal.empty()) << GetParam();
}

// A device name is refused in any folder, in any case and with any extension, and the superscript
// digit in "com¹.txt" counts like a plain one. COM10 is absent here because the table above
// accepts it.
INSTANTIATE_TEST_SUITE_P(
    DevicesAndControlCharacters, RefusedEntryPathTest,
    ::testing::Values("CON", "aux.txt", "NUL", "COM1.log", "LPT1", "prn", "dir/con/x.txt",
                      "CON .log", "com\xc2\xb9.txt", "lpt0", "conin$",
                      // still devices once Windows has dropped the dots and blanks at the end
                      "CON.", "aux .txt", "nul. . ", "dir/Com2 ./x",
                      // U+0000-U+001F, U+007F, U+0080-U+009F
                      "line\nbreak.txt", "tab\there", "dir\x01/x", "del\x7f", "nel\xc2\x85.txt",
                      "csi\xc2\x9b", "c1/\xc2\x80"));

TEST(LiesBelowTest, JudgesWrittenOutPaths) {
    EXPECT_TRUE(lies_below("/t", "/t/a"));
    EXPECT_TRUE(lies_below("/t/", "/t/a/b"));
    EXPECT_FALSE(lies_below("/t", "/t"));
    // The text "/tx/a" begins with "/t", so a plain prefix comparison would be wrong; whole
    // components have to match.
    EXPECT_FALSE(lies_below("/t", "/tx/a"));
    // The parent step is worked out first, leaving /x, which is outside.
    EXPECT_FALSE(lies_below("/t", "/t/../x"));
}

}  // namespace
}  // namespace vireth
