/*
 * Runs extract_zip, verify_zip and get_zip_contents on archives built from JSON recipes, and
 * judges them by what is left on disk, which progress calls arrived and what the log says.
 * ExtractZipTest owns two temporary folders: archives and the log go to _base, unpacked files to a
 * target inside _sandbox, so that a stray write can be told from the test's own files. The
 * parameterised fixtures derive from it and send a table of recipes, mostly paired with expected
 * log text, through one test body each. Where a case needs an older file, a link or a small disk
 * in the target, it is put there before the extraction; the log and the target are read
 * afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <lzma.h>

#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "engine/transfer/downloader.h"
#include "support/file_system_faults.h"
#include "support/generated_bytes.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"
#include "support/zip_fixture.h"

namespace vireth {
namespace {

using test_support::log_messages;
using test_support::make_zip;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Json = nlohmann::json;
using Progress = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Each test extracts into <sandbox>/deep/target, so a name that escaped the target by one or
// two levels would still land inside the sandbox, where the test looks for it.
class ExtractZipTest : public ::testing::Test {
protected:
    // The log lives in _base, not in _sandbox, so written_outside_target cannot take it for a file
    // that escaped.
    void SetUp() override { setup_logging(_base.path()); }
    // GoogleTest calls this before the fixture's members are destroyed, so logging ends while
    // _base is still there.
    void TearDown() override { stop_logging(); }

    // Two calls with the same name in one test give the same path, as in the loop over unsafe
    // names, so each archive has to be used before the next one is built.
    std::filesystem::path archive(const Json& recipe, const char* name = "test.zip") {
        const auto path = _base / name;
        make_zip(path, recipe);
        return path;
    }

    // Extracts into target() and records the progress calls in _progress. Tests that need another
    // target or a callback that does more call extract_zip themselves.
    bool extract(const std::filesystem::path& zip_path, StopToken stop = {}) {
        return extract_zip(
            zip_path, target(),
            [this](std::int64_t current, std::int64_t total) {
                // The vector has no lock: this relies on the progress callback not running on two
                // threads at once, even when entries are written by several.
                _progress.emplace_back(current, total);
            },
            std::move(stop));
    }

    // This only computes the path. SetUp does not create the folder, so a test can tell whether an
    // extraction did.
    std::filesystem::path target() const { return _sandbox / "deep" / "target"; }

    // The log's messages after its five header lines.
    std::vector<std::string> log_body() const {
        // The range starts at begin() + 5 without a check, so the log must already hold its
        // header. Index 0 of the result is then the first line logged after setup, and indexes 0
        // and 1 are the start_lines of a first extraction.
        auto messages = log_messages(_base / LOG_FILE_NAME);
        return {messages.begin() + 5, messages.end()};
    }

    // Every file and folder in the sandbox that is not the target or below it.
    std::vector<std::string> written_outside_target() const {
        std::vector<std::string> outside;
        for (const auto& item : std::filesystem::recursive_directory_iterator(_sandbox.path())) {
            // The comparison is on the text of the paths alone, so a link is judged by where it
            // stands and not by where it points.
            const auto path = item.path();
            const auto relative = path.lexically_relative(target());
            // A path outside the target has ".." as its first relative component: <sandbox>/x1
            // becomes "../../x1", while the target itself becomes "." and is left out. The
            // target's parent "deep" would give ".." too, but it has to exist for the target to
            // exist, so it is excepted by name.
            if (path != target().parent_path() && (relative.empty() || *relative.begin() == "..")) {
                outside.push_back(path.string());
            }
        }
        return outside;
    }

    // Relative generic path -> content of every file below the target.
    std::map<std::string, std::string> target_files() const {
        std::map<std::string, std::string> files;
        // The iterator throws if the target does not exist, so this also requires that the
        // extraction or the test created it. Tests that expect no target at all check exists()
        // instead.
        for (const auto& item : std::filesystem::recursive_directory_iterator(target())) {
            // Folders are left out, but a forgotten temporary is a regular file and would appear
            // as an extra key. That is why comparing the whole map also proves that nothing was
            // left behind.
            if (item.is_regular_file()) {
                files[item.path().lexically_relative(target()).generic_string()] =
                    read_file(item.path());
            }
        }
        return files;
    }

    // The two lines an extraction logs before it looks at the archive; they come even when the
    // archive is missing or invalid.
    std::vector<std::string> start_lines(const std::filesystem::path& zip_path) const {
        return {"INFO Extracting: " + path_to_utf8(zip_path),
                "INFO Target: " + path_to_utf8(target())};
    }

    TempDir _base;
    TempDir _sandbox;
    // Pairs of current and total in order of arrival. A test that extracts more than once has to
    // clear this in between.
    Progress _progress;
};

TEST_F(ExtractZipTest, OneFolderAndTwoFilesReportThreeEntries) {
    const auto zip_path =
        archive({{"entries",
                  {{{"name", "docs/"}, {"folder", true}},
                   {{"name", "docs/readme.txt"}, {"text", "read me"}},
                   {{"name", "main.exe"}, {"text", "MZ"}, {"method", "deflated"}}}}});
    ASSERT_TRUE(extract(zip_path));
    // The folder entry counts like a file here and in the "3 files" of the log, although
    // target_files() below lists only the two real files.
    EXPECT_EQ(_progress, (Progress{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(target_files(), (std::map<std::string, std::string>{{"docs/readme.txt", "read me"},
                                                                  {"main.exe", "MZ"}}));
    auto expected = start_lines(zip_path);
    expected.push_back("INFO Extracting 3 files...");
    expected.push_back("INFO Extraction complete: " + path_to_utf8(zip_path) + " (3 files)");
    EXPECT_EQ(log_body(), expected);
}

// A game folder deep in a user's tree, with the client's own folders below it: paths past the
// 260 characters of old Windows programs unpack whole (the Windows build runs this under Wine).
TEST_F(ExtractZipTest, UnpacksIntoAFolderWhosePathsPassTwoHundredSixtyCharacters) {
    // Each single name stays at 60 characters, well within what file systems allow for one name;
    // only the sum is long. Below the sandbox it comes to 50 + 50 + 6 + 3 * 60 + 9 = 295
    // characters plus separators, so the limit is passed however short the sandbox's own path is.
    const std::string folder(60, 'f');
    const auto zip_path = archive({{"entries",
                                    {{{"name", folder + "/" + folder + "/" + folder + "/level.pak"},
                                      {"text", "a level"},
                                      {"method", "deflated"}}}}});
    const std::filesystem::path deep_target =
        _sandbox / std::string(50, 'a') / std::string(50, 'b') / "target";
    // Called directly because the target differs from the fixture's. The empty callback also shows
    // that progress reporting is optional.
    ASSERT_TRUE(extract_zip(zip_path, deep_target, {}, {}));
    const std::filesystem::path placed = deep_target / folder / folder / folder / "level.pak";
    // Guards the test itself: if the names were ever shortened, the extraction would still succeed
    // but no longer prove anything about long paths.
    EXPECT_GT(placed.native().size(), 260U);
    EXPECT_EQ(read_file(placed), "a level");
}

// Files that are no archive, or hold nothing: each fails with a record that says what the file
// is, so that a login page served in the archive's place is recognised from the log.
struct NotAnArchiveCase {
    const char* label;
    std::string content;  // the file's bytes, unless
    Json recipe;          // an archive is built from this
    const char* reason;   // after "Invalid ZIP file: {zip}: "; {size} is the file's size
};

class NotAnArchiveTest : public ExtractZipTest,
                         public ::testing::WithParamInterface<NotAnArchiveCase> {};

TEST_P(NotAnArchiveTest, FailsSayingWhatTheFileIs) {
    const NotAnArchiveCase& c = GetParam();
    std::filesystem::path zip_path = _base / "virethclient.zip";
    // A null recipe selects the raw bytes. An empty content string cannot serve as the switch,
    // because the empty file is a case of its own.
    if (c.recipe.is_null()) {
        write_file(zip_path, c.content);
    } else {
        make_zip(zip_path, c.recipe);
    }
    std::string reason = c.reason;
    // The size of a built archive depends on how the fixture writes it, so the case leaves a
    // placeholder and the real size is filled in here. The 6 is the length of "{size}"; reasons
    // without it stay unchanged.
    if (const auto at = reason.find("{size}"); at != std::string::npos) {
        reason.replace(at, 6, std::to_string(std::filesystem::file_size(zip_path)));
    }
    EXPECT_FALSE(extract(zip_path));
    EXPECT_THAT(_progress, IsEmpty());
    auto expected = start_lines(zip_path);
    expected.push_back("ERROR Invalid ZIP file: " + path_to_utf8(zip_path) + ": " + reason);
    // The whole log is compared, so an "Extracting N files..." line before the error would fail
    // the test: the file must be refused before its entries are announced.
    EXPECT_EQ(log_body(), expected);
}

using namespace std::string_literals;

// The sizes in the reasons are the byte counts of the literals: the server message is 31
// characters plus CR and LF, so 33, and the second page counts its 3-byte UTF-8 mark, so 55. Edit
// a literal and its number must follow. The binary cases need the s suffix because they contain
// zero bytes, at which a plain literal would be cut off. The second page checks that a byte order
// mark, blanks, a comment and capital tags do not hide the HTML.
INSTANTIATE_TEST_SUITE_P(
    Files, NotAnArchiveTest,
    ::testing::Values(
        NotAnArchiveCase{"EmptyFile", "", nullptr,
                         "not a ZIP archive; the file is an empty file (0 bytes)"},
        NotAnArchiveCase{"CaptivePortalPage",
                         "<!DOCTYPE html>\n<html><head><title>Hotel Wi-Fi</title></head>\n"
                         "<body>Please sign in.</body></html>\n",
                         nullptr, "not a ZIP archive; the file is an HTML page (98 bytes)"},
        NotAnArchiveCase{"PageWithoutDoctype",
                         "\xEF\xBB\xBF  <!-- portal -->\n<HTML><BODY>Anmelden</BODY></HTML>",
                         nullptr, "not a ZIP archive; the file is an HTML page (55 bytes)"},
        NotAnArchiveCase{"ServerMessage", "Service temporarily unavailable\r\n", nullptr,
                         "not a ZIP archive; the file is a text file (33 bytes)"},
        NotAnArchiveCase{"Gzip", "\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03"s, nullptr,
                         "not a ZIP archive; the file is a gzip archive (10 bytes)"},
        NotAnArchiveCase{"UnknownData", "\x00\x01\x02\xFF\xFE\x7F"s, nullptr,
                         "not a ZIP archive; the file is unknown data (6 bytes)"},
        NotAnArchiveCase{"ArchiveWithoutEntries",
                         "",
                         {{"entries", Json::array()}},
                         "the archive holds no entries"},
        NotAnArchiveCase{
            "CutShort",
            "",
            {{"entries", {{{"name", "big.bin"}, {"pattern", 100000}}}}, {"truncate", 0.5}},
            "the archive is cut short: its central directory is missing ({size} "
            "bytes)"}),
    [](const auto& test) { return std::string(test.param.label); });

struct MethodCase {
    const char* method;
    // Asks the recipe for ZIP64 fields on the large entry; its size stays far below 4 GiB, so they
    // are present without being needed.
    bool zip64;
    // Length of the generated content. One LZMA case uses 0, where a stream exists but yields no
    // bytes.
    int size;
};

class ExtractMethodTest : public ExtractZipTest,
                          public ::testing::WithParamInterface<MethodCase> {};

// The second, tiny entry uses the same method, so a decoder that read too far or kept state from
// data.bin would show up in small.txt.
TEST_P(ExtractMethodTest, ContentArrivesIntact) {
    const MethodCase& c = GetParam();
    const auto zip_path = archive(
        {{"entries",
          {{{"name", "data.bin"}, {"pattern", c.size}, {"method", c.method}, {"zip64", c.zip64}},
           {{"name", "small.txt"}, {"text", "tail"}, {"method", c.method}}}}});
    ASSERT_TRUE(extract(zip_path)) << ::testing::PrintToString(log_body());
    EXPECT_EQ(read_file(target() / "data.bin"), test_support::pattern_bytes(c.size));
    EXPECT_EQ(read_file(target() / "small.txt"), "tail");
    // verify_zip has to agree with the extraction; in the damage tests below it must fail on the
    // same kind of archive.
    EXPECT_TRUE(verify_zip(zip_path));
}

INSTANTIATE_TEST_SUITE_P(
    EveryMethod, ExtractMethodTest,
    ::testing::Values(MethodCase{"stored", false, 300000}, MethodCase{"deflated", false, 300000},
                      MethodCase{"bzip2", false, 300000}, MethodCase{"lzma", false, 300000},
                      MethodCase{"lzma", false, 0}, MethodCase{"deflated", true, 300000},
                      MethodCase{"lzma", true, 70000}),
    [](const auto& test) {
        // The size is part of the name because GoogleTest requires unique names within a suite:
        // lzma appears with 300000 and with 0, giving "lzma300000" and "lzma0".
        return std::string(test.param.method) + (test.param.zip64 ? "Zip64" : "") +
               std::to_string(test.param.size);
    });

// An LZMA entry as 7-Zip writes them: the size known from the headers, no end marker (which
// Python's encoder always writes). Returned as hexadecimal for the archive recipe.
std::string lzma_entry_without_end_marker(const std::string& content) {
    lzma_options_lzma options;
    // Fills the encoder settings from preset 6; nonzero would mean an unsupported preset. The
    // options struct starts uninitialised, which is why the extension flags are set separately on
    // the next line.
    lzma_lzma_preset(&options, 6);
    // LZMA1EXT reads these flags, and without the flag that allows an end marker the encoder
    // writes none. The plain LZMA1 filter would always add one.
    options.ext_flags = 0;
    // liblzma finds the end of the chain by the LZMA_VLI_UNKNOWN entry, so it must stay last.
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // LZMA properties take exactly five bytes: one that packs lc, lp and pb, then the dictionary
    // size in four bytes, lowest first. with_lzma_dictionary relies on this layout.
    std::uint8_t properties[5];
    if (lzma_properties_encode(filters, properties) != LZMA_OK) {
        throw std::runtime_error("LZMA properties could not be encoded");
    }
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK) {
        throw std::runtime_error("LZMA encoder could not start");
    }
    // The whole stream is produced by a single lzma_code call, so the buffer must hold all of it.
    // The extra 64 KiB covers small or empty input and data that does not shrink.
    std::string compressed(content.size() + 65536, '\0');
    stream.next_in = reinterpret_cast<const std::uint8_t*>(content.data());
    stream.avail_in = content.size();
    stream.next_out = reinterpret_cast<std::uint8_t*>(compressed.data());
    stream.avail_out = compressed.size();
    // LZMA_FINISH says that no more input follows. Only LZMA_STREAM_END means everything was
    // flushed; LZMA_OK would mean that the output buffer ran out first.
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    // avail_out now holds the unused room, so the difference is the length actually written.
    compressed.resize(compressed.size() - stream.avail_out);
    // Releases the encoder before the result is checked, so the throw below does not leak it.
    lzma_end(&stream);
    if (result != LZMA_STREAM_END) {
        throw std::runtime_error("LZMA encoding failed");
    }
    // Built from single characters because the last byte is zero, which would end a string literal
    // early. The size 5 is stored low byte first, as 05 00.
    std::string entry = {'\x10', '\x02', '\x05', '\x00'};  // encoder version, properties size
    entry.append(reinterpret_cast<const char*>(properties), sizeof properties);
    entry += compressed;
    static constexpr char HEX_DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : entry) {
        // High half first, so the byte 0x5D becomes "5d".
        hex += HEX_DIGITS[c >> 4];
        hex += HEX_DIGITS[c & 0x0F];
    }
    return hex;
}

// Nothing in the data marks its end, so the decoder has to stop at the size given in the headers.
// The recipe's pattern length must therefore equal the length of the content that was encoded.
TEST_F(ExtractZipTest, LzmaEntryWithoutEndMarker) {
    const std::string content = test_support::pattern_bytes(100000);
    const auto zip_path =
        archive({{"entries",
                  {{{"name", "no-marker.bin"},
                    {"pattern", 100000},
                    {"method_id", 14},
                    {"precompressed_hex", lzma_entry_without_end_marker(content)}}}}});
    ASSERT_TRUE(extract(zip_path)) << ::testing::PrintToString(log_body());
    EXPECT_EQ(read_file(target() / "no-marker.bin"), content);
}

// The first name is stored as code page 437 bytes, the second as flagged UTF-8. Both must come out
// as UTF-8, on disk and in the listing alike.
TEST_F(ExtractZipTest, NamesAreDecodedAsCodePage437UnlessFlaggedUtf8) {
    const auto zip_path =
        archive({{"entries",
                  {{{"cp437_name", "caf\u00e9 \u00c7a.txt"}, {"text", "cp437"}},
                   {{"name", "\u65e5\u672c/\u00e9t\u00e9.txt"}, {"text", "utf8"}}}}});
    ASSERT_TRUE(extract(zip_path));
    EXPECT_EQ(target_files(),
              (std::map<std::string, std::string>{{"caf\u00e9 \u00c7a.txt", "cp437"},
                                                  {"\u65e5\u672c/\u00e9t\u00e9.txt", "utf8"}}));
    EXPECT_THAT(get_zip_contents(zip_path),
                ElementsAre("caf\u00e9 \u00c7a.txt", "\u65e5\u672c/\u00e9t\u00e9.txt"));
}

TEST_F(ExtractZipTest, HostileNamesStayInsideTheTarget) {
    // Pairs of the name in the archive and the path it must land on. ".." is dropped, not
    // resolved, so "a/../b" gives "a/b" and not "b". Backslashes separate like slashes, and a
    // drive or a server with its share is removed, whereas a colon inside a name, like "?" and
    // "*", becomes "_". Dots and blanks at the end of a component go, and a component with nothing
    // left, such as "..." or ". ", vanishes.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"../x1", "x1"},
        {"..\\..\\x2", "x2"},
        {"C:\\x3", "x3"},
        {"\\\\server\\share\\x4", "x4"},
        {"/abs", "abs"},
        {"a/../b", "a/b"},
        {"con:tent", "con_tent"},
        {"a?*.txt", "a__.txt"},
        {"dots/.../x5", "dots/x5"},
        {"trail.", "trail"},
        {"blank ", "blank"},
        {"dir. /x6", "dir/x6"},
        {"gone/. /x7", "gone/x7"},
    };
    Json entries = Json::array();
    std::map<std::string, std::string> expected;
    for (const auto& [name, landing] : names) {
        entries.push_back({{"name", name}, {"text", "from " + name}});
        // The content carries the original name, so two entries that landed on each other's paths
        // would be noticed. The landing paths must differ from one another for this map to hold
        // them all.
        expected[landing] = "from " + name;
    }
    // Folder entries whose names clean down to nothing are no error, unlike the nameless file in
    // the next test: they write nothing and the extraction goes on.
    entries.push_back({{"name", "../"}, {"folder", true}});
    entries.push_back({{"name", "/./../"}, {"folder", true}});
    const auto zip_path = archive({{"entries", entries}});
    ASSERT_TRUE(extract(zip_path)) << ::testing::PrintToString(log_body());
    EXPECT_EQ(target_files(), expected);
    EXPECT_THAT(written_outside_target(), IsEmpty());
    // Thirteen files and the two nameless folders make 15 calls: an entry that writes nothing is
    // still reported.
    EXPECT_EQ(_progress.size(), names.size() + 2);
}

TEST_F(ExtractZipTest, FileNameLeftEmptyFailsBeforeAnythingIsWritten) {
    const auto zip_path = archive(
        {{"entries",
          {{{"name", "first.txt"}, {"text", "1"}}, {{"name", "../.."}, {"text", "nameless"}}}}});
    EXPECT_FALSE(extract(zip_path));
    // The harmless first.txt is missing too, so the names of all entries are checked before the
    // first one is put in place. The empty map also shows that the target folder itself had
    // already been created.
    EXPECT_THAT(target_files(), IsEmpty());
    EXPECT_THAT(_progress, IsEmpty());
    EXPECT_THAT(written_outside_target(), IsEmpty());
    const auto body = log_body();
    // Guards the indexing below: two start lines, the count line, then the error.
    ASSERT_GE(body.size(), 4u);
    EXPECT_EQ(body[2], "INFO Extracting 2 files...");
    EXPECT_THAT(body[3], StartsWith("ERROR Unexpected extraction error: Entry name '../..'"));
}

TEST_F(ExtractZipTest, SymbolicLinkEntryBecomesAnOrdinaryFile) {
    const auto zip_path = archive(
        {{"entries", {{{"name", "link"}, {"text", "../../../etc/passwd"}, {"symlink", true}}}}});
    ASSERT_TRUE(extract(zip_path));
    const auto link = target() / "link";
    // symlink_status looks at the entry itself; status would follow a link and report on whatever
    // it points to.
    EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)));
    EXPECT_EQ(read_file(link), "../../../etc/passwd");
}

TEST_F(ExtractZipTest, ExistingFilesAreReplacedAndLinksNotFollowed) {
    // The old content is longer than the new, so overwriting in place without cutting the file
    // would leave a visible tail.
    write_file(target() / "a.txt", "an older and much longer content");
    write_file(_sandbox / "outside.txt", "untouched");
    std::error_code link_error;
    // The error_code overload reports a failure instead of throwing, so a system that forbids
    // links skips the test rather than failing it.
    std::filesystem::create_symlink(_sandbox / "outside.txt", target() / "b.txt", link_error);
    if (link_error) {
        GTEST_SKIP() << "this system makes no links: " << link_error.message();
    }
    const auto zip_path = archive(
        {{"entries",
          {{{"name", "a.txt"}, {"text", "new"}}, {{"name", "b.txt"}, {"text", "also new"}}}}});
    ASSERT_TRUE(extract(zip_path));
    EXPECT_EQ(read_file(target() / "a.txt"), "new");
    // Both sides matter: the link must be gone from the target, and the file it pointed to must
    // still have its old text, which shows that the new bytes did not pass through the link.
    EXPECT_FALSE(std::filesystem::is_symlink(target() / "b.txt"));
    EXPECT_EQ(read_file(target() / "b.txt"), "also new");
    EXPECT_EQ(read_file(_sandbox / "outside.txt"), "untouched");
}

// Windows would open a device for these names, even once it has dropped their last dots and
// blanks: the entry can never land where the archive means it to. A control character (ASCII's
// and Latin-1's, as the line break that would forge a line of the log) has no place in a name.
TEST_F(ExtractZipTest, UnsafeNamesFailBeforeAnythingIsWritten) {
    for (const std::string name :
         {"aux.txt", "COM1.log", "data/NUL", "CON.", "aux .txt", "line\nbreak.txt", "bell\a",
          "del\x7f.txt", "nel\u0085.txt", "csi/\u009b"}) {
        const auto zip_path =
            archive({{"entries",
                      {{{"name", "first.txt"}, {"text", "1"}}, {{"name", name}, {"text", "x"}}}}});
        // All rounds share one fixture, so records of earlier rounds would otherwise count against
        // this one. The log is not reset either, which is why the error is searched for with
        // Contains instead of taken from a fixed index.
        _progress.clear();
        EXPECT_FALSE(extract(zip_path)) << name;
        EXPECT_THAT(_progress, IsEmpty()) << name;
        EXPECT_THAT(target_files(), IsEmpty()) << name;
        // The name as far as its first control character, which the log may show escaped.
        const std::string printable = name.substr(0, name.find_first_of("\n\a\x7f\xc2"));
        EXPECT_THAT(log_body(), ::testing::Contains(StartsWith(
                                    "ERROR Unexpected extraction error: Entry name '" + printable)))
            << name;
    }
}

TEST_F(ExtractZipTest, FolderLinkInsideTheTargetIsRefusedLikeAnEscape) {
    std::filesystem::create_directories(target());
    std::filesystem::create_directories(_sandbox / "elsewhere");
    std::error_code link_error;
    std::filesystem::create_directory_symlink(_sandbox / "elsewhere", target() / "data",
                                              link_error);
    if (link_error) {
        GTEST_SKIP() << "this system makes no links: " << link_error.message();
    }
    // The name "data/level1.pak" is harmless as text; only the link already on disk leads it out
    // of the target. The check therefore has to look at the file system, and must do so before
    // first.txt is written.
    const auto zip_path = archive({{"entries",
                                    {{{"name", "first.txt"}, {"text", "1"}},
                                     {{"name", "data/level1.pak"}, {"text", "escaped"}}}}});
    EXPECT_FALSE(extract(zip_path));
    EXPECT_TRUE(std::filesystem::is_empty(_sandbox / "elsewhere"));
    EXPECT_FALSE(std::filesystem::exists(target() / "first.txt"));
    EXPECT_THAT(log_body(), ::testing::Contains("ERROR Unexpected extraction error: Entry name "
                                                "'data/level1.pak' leads through the link " +
                                                path_to_utf8(target() / "data")));
}

// Damaged entries, each against a file of the same name that is already there: the file must
// stay byte for byte as it was, and no temporary may be left beside it.
struct DamagedEntryCase {
    const char* label;
    Json entry;                  // named "game.dat"
    double truncate = 0;         // cut the archive to this fraction of its length
    std::size_t disk_bytes = 0;  // not 0: the target is a tmpfs of that size
};

class DamagedEntryTest : public ExtractZipTest,
                         public ::testing::WithParamInterface<DamagedEntryCase> {};

TEST_P(DamagedEntryTest, LeavesTheExistingFileAsItWas) {
    const DamagedEntryCase& c = GetParam();
    std::optional<test_support::SmallTmpfs> disk;
    if (c.disk_bytes != 0) {
        // The disk has to be mounted before the old file is written, since a mount over the folder
        // would hide it. Being local, it is destroyed before the fixture's sandbox.
        disk.emplace(target(), c.disk_bytes);
        if (!disk->mounted()) {
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk->error() << ")";
        }
    }
    const std::string old_content = "the working game's data, " + test_support::pattern_bytes(3000);
    write_file(target() / "game.dat", old_content);
    Json recipe = {{"entries", {c.entry}}};
    if (c.truncate != 0) {
        recipe["truncate"] = c.truncate;
    }
    EXPECT_FALSE(extract(archive(recipe)));
    // Comparing the full map covers both promises: the old bytes are unchanged, and no temporary
    // sits next to them.
    EXPECT_EQ(target_files(), (std::map<std::string, std::string>{{"game.dat", old_content}}));
}

// Gives the damaged entry the name of the file already in the target, so that a premature
// replacement would destroy that file.
Json game_dat(Json fields) {
    fields["name"] = "game.dat";
    return fields;
}

// The checksum cases fail only after all 300000 bytes have been produced, the broken stream at its
// start, and the cut archive before any entry can be read, so the old file is put at risk at
// different stages. DiskFull passes 0 to leave the archive uncut and asks for 1 MiB on a disk of
// 64 KiB.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedEntryTest,
    ::testing::Values(
        DamagedEntryCase{"BadCrc", game_dat({{"pattern", 300000}, {"bad_crc", true}})},
        DamagedEntryCase{
            "BadCrcDeflated",
            game_dat({{"pattern", 300000}, {"method", "deflated"}, {"bad_crc", true}})},
        // Block type 3 does not exist: the stream breaks at its first byte.
        DamagedEntryCase{"BrokenDeflate", game_dat({{"pattern", 300000},
                                                    {"method_id", 8},
                                                    {"precompressed_hex", "ffffffffffffffff"}})},
        DamagedEntryCase{"Truncated", game_dat({{"pattern", 300000}}), 0.5},
        DamagedEntryCase{"DiskFull", game_dat({{"pattern", 1 << 20}, {"method", "deflated"}}), 0,
                         64 * 1024}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(ExtractZipTest, StopInsideALargeEntryEndsSoonAndLeavesTheOldFile) {
    // 256 MiB is 268435456 bytes, which still fits an int. It has to be large enough that the copy
    // is still running when the stop arrives.
    constexpr int LARGE = 256 << 20;
    const auto zip_path = archive({{"entries", {{{"name", "big.pak"}, {"pattern", LARGE}}}}});
    // Must come before the thread starts: the old file means the target exists, and
    // directory_iterator would otherwise throw inside the thread and end the program.
    write_file(target() / "big.pak", "the old pack");
    StopSource source;
    std::chrono::steady_clock::time_point stopped_at;
    // The entry's temporary appears before its first block is written; the stop comes then.
    std::thread stopper([&] {
        while (true) {
            for (const auto& item : std::filesystem::directory_iterator(target())) {
                if (item.path().extension() == ".part") {
                    // Taken before the request, so the measured time covers the whole reaction.
                    // The main thread reads it only after join(), which makes the plain variable
                    // safe to share.
                    stopped_at = std::chrono::steady_clock::now();
                    source.request_stop();
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const bool result = extract(zip_path, source.get_token());
    // Taken before join(), so waiting for the helper thread does not count towards the 500
    // milliseconds.
    const auto returned_at = std::chrono::steady_clock::now();
    stopper.join();
    EXPECT_FALSE(result);
    EXPECT_LT(returned_at - stopped_at, std::chrono::milliseconds(500));
    EXPECT_EQ(target_files(), (std::map<std::string, std::string>{{"big.pak", "the old pack"}}));
    EXPECT_THAT(_progress, IsEmpty());
}

TEST_F(ExtractZipTest, ManyEntriesArriveIntactAndReportInOrder) {
    Json entries = Json::array();
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 40; ++i) {
        // Spreads the entries over four folders, mixing stored and deflated ones of growing size.
        // For i = 5 this gives "pack1/file5", deflated, with 26000 bytes.
        const std::string name = "pack" + std::to_string(i % 4) + "/file" + std::to_string(i);
        entries.push_back({{"name", name},
                           {"pattern", 1000 + 5000 * i},
                           {"method", i % 2 ? "deflated" : "stored"}});
        expected[name] = test_support::pattern_bytes(1000 + 5000 * i);
    }
    ASSERT_TRUE(extract(archive({{"entries", entries}})));
    EXPECT_EQ(target_files(), expected);
    ASSERT_EQ(_progress.size(), 40u);
    for (std::size_t i = 0; i < _progress.size(); ++i) {
        // Entries may be finished out of order by different threads, but the calls must count 1,
        // 2, 3 up to 40 without gaps. The casts make both sides pairs of the same type.
        EXPECT_EQ(_progress[i], std::make_pair(static_cast<std::int64_t>(i) + 1, std::int64_t{40}));
    }
}

// What an archive unpacks to must fit before a byte of it is written: a small archive of large
// files on a nearly full disk is named at once, and leaves the target as it was.
TEST_F(ExtractZipTest, ADiskTooSmallForWhatTheArchiveHoldsIsNamedBeforeAnythingIsWritten) {
    // Either file of 3 MiB would fit into the 5 MiB the probe reports; only their sum of 6 MiB
    // does not. The check thus has to add up the unpacked sizes, not the entries one by one or the
    // compressed bytes.
    const auto zip_path =
        archive({{"entries",
                  {{{"name", "a.pak"}, {"pattern", 3 << 20}, {"method", "deflated"}},
                   {{"name", "b.pak"}, {"pattern", 3 << 20}, {"method", "deflated"}}}}});
    std::filesystem::create_directories(target());
    write_file(target() / "a.pak", "the old file");
    set_free_space_probe([](const std::filesystem::path&) { return std::uintmax_t{5} << 20; });
    const bool extracted = extract(zip_path);
    // The probe is set through a free function and would outlive this fixture, so it is cleared
    // straight after the call, ahead of the checks.
    set_free_space_probe({});

    EXPECT_FALSE(extracted);
    EXPECT_EQ(target_files(), (std::map<std::string, std::string>{{"a.pak", "the old file"}}));
    EXPECT_THAT(_progress, IsEmpty());
    // The message counts a megabyte as 1048576 bytes: 2 * 3 * 1048576 bytes read as "6.0 MB".
    EXPECT_THAT(log_body(), Contains("ERROR IO error during extraction: Not enough disk space: "
                                     "6.0 MB needed in " +
                                     path_to_utf8(target()) + ", 5.0 MB free"));
}

TEST_F(ExtractZipTest, MissingArchiveCreatesNothing) {
    const auto zip_path = _base / "missing.zip";
    EXPECT_FALSE(extract(zip_path));
    // The archive is looked for before the target is created, so a wrong path leaves no empty
    // folder behind.
    EXPECT_FALSE(std::filesystem::exists(target()));
    auto expected = start_lines(zip_path);
    expected.push_back("ERROR ZIP file not found: " + path_to_utf8(zip_path));
    EXPECT_EQ(log_body(), expected);
}

// Archives that are damaged or not archives at all, each with the one line it must log.
struct DamageCase {
    const char* label;
    Json recipe;                // null: a text file instead of an archive
    // Only the start of the line is compared, so a case can leave out details such as a size.
    const char* expected_line;  // {zip} stands for the archive path
};

class DamagedArchiveTest : public ExtractZipTest,
                           public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedArchiveTest, FailsWithItsClassLine) {
    const DamageCase& c = GetParam();
    std::filesystem::path zip_path = _base / "damaged.zip";
    if (c.recipe.is_null()) {
        write_file(zip_path, "this is a text file, not an archive\n");
    } else {
        zip_path = archive(c.recipe, "damaged.zip");
    }
    EXPECT_FALSE(extract(zip_path));
    std::string expected = c.expected_line;
    // The 5 is the length of "{zip}". Lines for errors that do not name the archive have no
    // placeholder and are used as they are.
    if (const auto at = expected.find("{zip}"); at != std::string::npos) {
        expected.replace(at, 5, path_to_utf8(zip_path));
    }
    const auto body = log_body();
    ASSERT_FALSE(body.empty());
    // Searches backwards for the last ERROR record, so records of other levels after it do not
    // disturb the test. rfind with position 0 can match only at the start of the line.
    const auto last_record = std::find_if(body.rbegin(), body.rend(), [](const std::string& line) {
        return line.rfind("ERROR ", 0) == 0;
    });
    ASSERT_NE(last_record, body.rend()) << ::testing::PrintToString(body);
    EXPECT_THAT(*last_record, StartsWith(expected));
    EXPECT_THAT(written_outside_target(), IsEmpty());
    // verify_zip must reject the damaged entries as well. The plain text file and the archive cut
    // in half are left to the extraction check alone.
    if (!c.recipe.is_null() && !std::string(c.label).starts_with("Truncated")) {
        EXPECT_FALSE(verify_zip(zip_path));
    }
}

// Puts a sound entry in front of the damaged one, so the error has to name the second entry and
// not simply the first it meets.
Json one_entry(Json entry) {
    return {{"entries", {{{"name", "good.txt"}, {"text", "fine"}}, std::move(entry)}}};
}

// The three checksum cases expect the same text whichever method packed the data. An encrypted
// entry or an unknown method is no damage, so it is logged as an unexpected error and not as an
// invalid archive.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedArchiveTest,
    ::testing::Values(
        DamageCase{"NotAnArchive", nullptr, "ERROR Invalid ZIP file: {zip}"},
        DamageCase{"StoredCrc",
                   one_entry({{"name", "bad.txt"}, {"pattern", 5000}, {"bad_crc", true}}),
                   "ERROR Invalid ZIP file: {zip}: the entry 'bad.txt' fails its CRC-32 check"},
        DamageCase{"DeflatedCrc",
                   one_entry({{"name", "bad.txt"},
                              {"pattern", 5000},
                              {"method", "deflated"},
                              {"bad_crc", true}}),
                   "ERROR Invalid ZIP file: {zip}: the entry 'bad.txt' fails its CRC-32 check"},
        DamageCase{
            "LzmaCrc",
            one_entry(
                {{"name", "bad.txt"}, {"pattern", 5000}, {"method", "lzma"}, {"bad_crc", true}}),
            "ERROR Invalid ZIP file: {zip}: the entry 'bad.txt' fails its CRC-32 check"},
        DamageCase{"Truncated",
                   {{"entries", {{{"name", "big.bin"}, {"pattern", 100000}}}}, {"truncate", 0.5}},
                   "ERROR Invalid ZIP file: {zip}: the archive is cut short"},
        DamageCase{"Encrypted",
                   one_entry({{"name", "secret.txt"}, {"text", "x"}, {"encrypted", true}}),
                   "ERROR Unexpected extraction error: "},
        DamageCase{"UnsupportedMethod",
                   one_entry({{"name", "ppmd.bin"}, {"text", "x"}, {"method_id", 98}}),
                   "ERROR Unexpected extraction error: "}),
    [](const auto& test) { return std::string(test.param.label); });

// The LZMA entry of lzma_entry_without_end_marker with the dictionary size its header asks
// for replaced; the data decodes with any dictionary at least as large as the encoder's.
std::string with_lzma_dictionary(std::string entry_hex, std::uint32_t dictionary_size) {
    static constexpr char HEX_DIGITS[] = "0123456789abcdef";
    // Each byte takes two hexadecimal digits, so the 4-byte header and the lc/lp/pb byte fill
    // digits 0 to 9 and the dictionary size begins at 10, lowest byte first. 512 MiB is
    // 0x20000000, so digits 10 to 15 become zeros and digits 16 and 17 become "20". The entry must
    // be at least 18 digits long.
    for (int i = 0; i < 4; ++i) {
        const unsigned byte = (dictionary_size >> (8 * i)) & 0xFF;
        entry_hex[10 + 2 * i] = HEX_DIGITS[byte >> 4];  // after the 4-byte header and lc/lp/pb
        entry_hex[11 + 2 * i] = HEX_DIGITS[byte & 0x0F];
    }
    return entry_hex;
}

// Archives whose numbers are hostile: an entry that unpacks to more than it declares, entries
// that share their compressed bytes, directories that point outside themselves. Each is refused
// as an invalid archive, saying why, before any of its data is on disk.
struct RefusalCase {
    const char* label;
    Json recipe;
    const char* reason;  // the start of what follows "Invalid ZIP file: {zip}: "
    // Not 0: the target is a tmpfs of that size, which the entry would fill long before its end
    // if it were unpacked to the end.
    std::size_t disk_bytes = 0;
};

class RefusedArchiveTest : public ExtractZipTest,
                           public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedArchiveTest, FailsAsInvalidBeforeWritingAnything) {
    const RefusalCase& c = GetParam();
    std::optional<test_support::SmallTmpfs> disk;
    if (c.disk_bytes != 0) {
        // The declared 1000 bytes fit this disk easily, the real content does not. Code that
        // unpacked past the declared size would run into a full disk and log an input/output error
        // instead of the expected reason.
        disk.emplace(target(), c.disk_bytes);
        if (!disk->mounted()) {
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk->error() << ")";
        }
    }
    const auto zip_path = archive(c.recipe);
    EXPECT_FALSE(extract(zip_path));
    EXPECT_THAT(_progress, IsEmpty());
    EXPECT_THAT(target_files(), IsEmpty());
    const auto body = log_body();
    ASSERT_FALSE(body.empty());
    // The refusal must be the last record, so nothing more may be logged after it.
    EXPECT_THAT(body.back(),
                StartsWith("ERROR Invalid ZIP file: " + path_to_utf8(zip_path) + ": " + c.reason));
    EXPECT_FALSE(verify_zip(zip_path));
}

// Both arguments must be JSON objects; nlohmann::json would turn a braced pair of [string, value]
// arrays into an object instead of a list.
Json two_entries(Json first, Json second) {
    return {{"entries", {std::move(first), std::move(second)}}};
}

// Some of the numbers can be worked out. A directory record has 46 fixed bytes plus the name, so
// "a.bin" and "b.bin" take 2 * 51 = 102 bytes, more than the one record counted needs. Declaring
// 1100 compressed bytes for 1000 real ones reaches 100 bytes into the next entry, while 5000 on
// the last entry reaches the directory. The dictionary of 512 << 20 bytes is 536870912, twice the
// limit.
INSTANTIATE_TEST_SUITE_P(
    HostileNumbers, RefusedArchiveTest,
    ::testing::Values(
        RefusalCase{"DeflateUnpacksPastItsSize",
                    {{"entries",
                      {{{"name", "bomb.bin"},
                        {"pattern", 8 << 20},
                        {"method", "deflated"},
                        {"declared_size", 1000}}}}},
                    "the entry 'bomb.bin' unpacks to more than its declared 1000 bytes",
                    256 * 1024},
        RefusalCase{"Bzip2UnpacksPastItsSize",
                    {{"entries",
                      {{{"name", "bomb.bin"},
                        {"pattern", 4 << 20},
                        {"method", "bzip2"},
                        {"declared_size", 1000}}}}},
                    "the entry 'bomb.bin' unpacks to more than its declared 1000 bytes",
                    256 * 1024},
        RefusalCase{
            "StoredHoldsMoreThanItsSize",
            {{"entries", {{{"name", "long.bin"}, {"pattern", 5000}, {"declared_size", 1000}}}}},
            "the entry 'long.bin' unpacks to more than its declared 1000 bytes"},
        RefusalCase{
            "LzmaDictionaryTooLarge",
            {{"entries",
              {{{"name", "dictionary.bin"},
                {"pattern", 1000},
                {"method_id", 14},
                {"precompressed_hex", with_lzma_dictionary(lzma_entry_without_end_marker(
                                                               test_support::pattern_bytes(1000)),
                                                           512u << 20)}}}}},
            "the entry 'dictionary.bin' asks for an LZMA dictionary of 536870912 bytes, "
            "more than the 268435456 allowed"},
        RefusalCase{"OneStreamUnderTwoNames",
                    two_entries({{"name", "a.bin"}, {"pattern", 100000}, {"method", "deflated"}},
                                {{"name", "b.bin"}, {"same_data_as", 0}}),
                    "the entries 'a.bin' and 'b.bin' overlap in the archive"},
        RefusalCase{"DataRunsIntoTheDirectory",
                    two_entries({{"name", "a.bin"}, {"pattern", 1000}},
                                {{"name", "b.bin"},
                                 {"pattern", 1000},
                                 {"method", "deflated"},
                                 {"declared_compressed_size", 5000}}),
                    "the data of entry 'b.bin' runs into the central directory"},
        RefusalCase{
            "DataRunsIntoTheNextEntry",
            two_entries({{"name", "a.bin"}, {"pattern", 1000}, {"declared_compressed_size", 1100}},
                        {{"name", "b.bin"}, {"pattern", 1000}}),
            "the entries 'a.bin' and 'b.bin' overlap in the archive"},
        RefusalCase{"DirectoryOutsideTheFile",
                    {{"entries", {{{"name", "a.bin"}, {"pattern", 1000}}}},
                     {"end_record", {{"directory_offset", 0x7FFFFFFF}}}},
                    "its central directory lies outside the archive"},
        RefusalCase{"MoreEntriesCountedThanTheDirectoryHolds",
                    {{"entries", {{{"name", "a.bin"}, {"pattern", 1000}}}},
                     {"end_record", {{"entries", 60000}}}},
                    "its end record counts 60000 entries, more than its central directory of"},
        RefusalCase{"FewerEntriesCountedThanTheDirectoryHolds",
                    {{"entries",
                      {{{"name", "a.bin"}, {"pattern", 1000}}, {{"name", "b.bin"}, {"text", "b"}}}},
                     {"end_record", {{"entries", 1}}}},
                    "its central directory of 102 bytes holds more than its 1 records"}),
    [](const auto& test) { return std::string(test.param.label); });

// Each archive whose directory records carry their sizes and offsets in ZIP64 extra fields, and
// whose end is a ZIP64 end record, as archives past 4 GiB or 65,535 entries have them.
TEST_F(ExtractZipTest, Zip64DirectoryIsRead) {
    const auto zip_path =
        archive({{"entries",
                  {{{"name", "docs/"}, {"folder", true}},
                   {{"name", "docs/a.bin"}, {"pattern", 70000}},
                   {{"name", "b.bin"}, {"pattern", 300000}, {"method", "deflated"}}}},
                 {"zip64_directory", true}});
    ASSERT_TRUE(extract(zip_path)) << ::testing::PrintToString(log_body());
    EXPECT_EQ(target_files(), (std::map<std::string, std::string>{
                                  {"docs/a.bin", test_support::pattern_bytes(70000)},
                                  {"b.bin", test_support::pattern_bytes(300000)}}));
    // The listing keeps the folder entry and the archive's order; target_files() above lists files
    // only and sorts them by name.
    EXPECT_THAT(get_zip_contents(zip_path), ElementsAre("docs/", "docs/a.bin", "b.bin"));
}

// Temporaries are named ".vireth-{entry}-{attempt}.part" beside their entry. While the caller's
// thread waits for the large entry 0, another thread writes entry 1 and entry 2 to their
// temporaries; entry 1 is named as entry 2's would first be. Were that name not kept from the
// temporaries, putting entry 1 in place would replace entry 2's temporary, and entry 2 would end
// up with entry 1's bytes.
TEST_F(ExtractZipTest, EntriesNamedLikeTemporariesKeepTheirOwnBytes) {
    // Sizes tell the entries apart.
    const std::vector<std::pair<std::string, int>> entries = {
        {"big.pak", 16 << 20},
        {".vireth-2-0.part", 1000},
        {"small.pak", 1001},
    };
    // The order of the vector decides the entry numbers, counted from 0: small.pak is entry 2, so
    // ".vireth-2-0.part" is what its first temporary would be called. Reordering the list would
    // make the clash disappear and the test pointless.
    Json recipe_entries = Json::array();
    for (const auto& [name, size] : entries) {
        recipe_entries.push_back({{"name", name}, {"pattern", size}});
    }
    ASSERT_TRUE(extract(archive({{"entries", recipe_entries}})))
        << ::testing::PrintToString(log_body());
    // Sizes only: a failure message with megabytes of content would be of no help.
    std::map<std::string, std::size_t> sizes;
    for (const auto& [name, content] : target_files()) {
        sizes[name] = content.size();
        // The content is rebuilt from the length that arrived; the size comparison below then ties
        // each length to its name. 1000 against 1001 bytes is enough to reveal a swap.
        EXPECT_TRUE(content == test_support::pattern_bytes(content.size())) << name;
    }
    EXPECT_EQ(sizes, (std::map<std::string, std::size_t>(entries.begin(), entries.end())));
}

TEST_F(ExtractZipTest, TargetThatCannotBeWrittenIsPermissionDenied) {
    if (const std::string why = test_support::WithoutWriteAccess::unavailable_reason();
        !why.empty()) {
        GTEST_SKIP() << why;
    }
    const auto zip_path = archive({{"entries", {{{"name", "a.txt"}, {"text", "a"}}}}});
    // The parent must exist before it is locked, so that creating the target inside it is the step
    // that is denied.
    std::filesystem::create_directories(target().parent_path());
    // Starts as true, so the check below can pass only if the extraction really returned false.
    bool result = true;
    {
        // The block limits the lock to the extraction; it is released before the checks look at
        // the folder again.
        test_support::WithoutWriteAccess locked(target().parent_path());
        result = extract(zip_path);
    }
    EXPECT_FALSE(result);
    EXPECT_FALSE(std::filesystem::exists(target()));
    const auto body = log_body();
    // Two start lines and the error: the "Extracting N files..." line is missing because creating
    // the target fails before it.
    ASSERT_EQ(body.size(), 3u) << ::testing::PrintToString(body);
    EXPECT_THAT(body[2], StartsWith("ERROR Permission denied: Permission denied"));
    EXPECT_THAT(body[2], HasSubstr(path_to_utf8(target())));
}

TEST_F(ExtractZipTest, PathThatCannotBeCreatedIsAnInputOutputError) {
    const auto zip_path = archive({{"entries",
                                    {{{"name", "a.txt"}, {"text", "a file"}},
                                     {{"name", "a.txt/b.txt"}, {"text", "below a file"}}}}});
    EXPECT_FALSE(extract(zip_path));
    // The first entry was in place and reported before the second failed, since "a.txt" is by then
    // a file and cannot serve as a folder. Entries already unpacked are not an obstacle to
    // failing.
    EXPECT_EQ(_progress, (Progress{{1, 2}}));
    EXPECT_THAT(log_body().back(), StartsWith("ERROR IO error during extraction: "));
    EXPECT_THAT(log_body().back(), HasSubstr(path_to_utf8(target() / "a.txt")));
}

TEST_F(ExtractZipTest, DiskThatFillsWhileWritingIsAnInputOutputError) {
    test_support::SmallTmpfs disk(target(), 64 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.error()
                     << "), so a full disk cannot be staged";
    }
    // 40 KB of content passes the free-space check, but every file takes at least one
    // 4 KiB block, so the disk fills half-way through.
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    // 40 files of 1000 bytes are 40000 bytes, less than the 65536 of the disk, but at 4096 bytes
    // each they would need 163840. At most 16 blocks fit, so writing must fail before the last
    // entry.
    for (int index = 0; index < 40; ++index) {
        entries.push_back({{"name", fmt::format("small{:02}.bin", index)}, {"pattern", 1000}});
    }
    const auto zip_path = archive({{"entries", entries}});
    EXPECT_FALSE(extract(zip_path));
    const auto body = log_body();
    ASSERT_FALSE(body.empty());
    EXPECT_THAT(body.back(),
                StartsWith("ERROR IO error during extraction: No space left on device"));
}

TEST_F(ExtractZipTest, StopFlagIsHonouredBetweenEntries) {
    const auto zip_path =
        archive({{"entries",
                  {{{"name", "one.txt"}, {"text", "1"}}, {{"name", "two.txt"}, {"text", "2"}}}}});
    StopSource source;
    // Called directly because this callback also has to request the stop. It does so from within
    // the first report, when one.txt is already in place.
    const bool result = extract_zip(
        zip_path, target(),
        [&](std::int64_t current, std::int64_t total) {
            _progress.emplace_back(current, total);
            source.request_stop();
        },
        source.get_token());
    EXPECT_FALSE(result);
    EXPECT_EQ(_progress, (Progress{{1, 2}}));
    // A stop does not undo finished entries, so one.txt stays; two.txt must be absent, and so must
    // any temporary made for it.
    EXPECT_EQ(target_files(), (std::map<std::string, std::string>{{"one.txt", "1"}}));
    EXPECT_EQ(log_body().back(), "WARNING Extraction cancelled: " + path_to_utf8(zip_path));
}

TEST_F(ExtractZipTest, VerifyNamesTheFirstCorruptedEntry) {
    const auto zip_path =
        archive({{"entries",
                  {{{"name", "fine.txt"}, {"text", "ok"}},
                   {{"name", "broken.bin"}, {"pattern", 1000}, {"bad_crc", true}},
                   {{"name", "also-broken.bin"}, {"pattern", 1000}, {"bad_crc", true}}}}});
    EXPECT_FALSE(verify_zip(zip_path));
    // The log holds this one line only: verify_zip writes no start lines and stops at the first
    // bad entry in archive order, so also-broken.bin is not mentioned.
    EXPECT_EQ(log_body(), std::vector<std::string>{"ERROR Corrupted file in ZIP: broken.bin"});
}

TEST_F(ExtractZipTest, ContentsListEveryEntryInArchiveOrder) {
    const auto zip_path = archive({{"entries",
                                    {{{"name", "z.txt"}, {"text", "z"}},
                                     {{"name", "a/"}, {"folder", true}},
                                     {{"name", "a/b.txt"}, {"text", "b"}}}}});
    EXPECT_THAT(get_zip_contents(zip_path), ElementsAre("z.txt", "a/", "a/b.txt"));
    // An archive that cannot be opened gives an empty list and no exception, so a caller cannot
    // tell it from an archive without entries by the result alone.
    EXPECT_THAT(get_zip_contents(_base / "missing.zip"), IsEmpty());
}

}  // namespace
}  // namespace vireth
