// The record of the installed client: written and read back whole, and refused when the game
// folder holds one that could carry a write or a removal out of the game folder.

#include "engine/client/client_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// The values are picked to strain the format: a size of 0, a size beyond 32 bits, a path with
// non-ASCII letters and a validator that holds quotes of its own. The same record serves the round
// trip and the test that a write must not replace an existing file.
ClientRecord sample_record() {
    ClientRecord record;
    // The validator keeps its own double quotes, so the writer has to escape them inside the JSON
    // string and the reader has to undo that.
    record.archive = {"https://downloads.example/virethclient.zip", "\"v7-abc\"", 123456789,
                      std::string(64, 'e')};
    // 5000000000 is above 4294967295, so a 32-bit size would lose part of it; 0xDEADBEEF is above
    // 2147483647, so a signed 32-bit CRC would turn negative. The bytes C3 BC are one letter in
    // UTF-8, and the hex escape ends there because the following n is no hex digit.
    record.files = {{"main.exe", 1234, 0xDEADBEEF},
                    {"data/level1.pak", 0, 0},
                    {"data/m\xC3\xBCnchen/karte.map", 5000000000ull, 0x12345678}};
    return record;
}

TEST(ClientRecord, IsReadBackAsItWasWritten) {
    TempDir base;
    const ClientRecord written = sample_record();
    // The writer is given the full path of the record while the reader gets the game folder, so
    // the round trip also proves that the reader looks where client_record_path points.
    write_client_record(client_record_path(base.path()), written);

    const std::optional<ClientRecord> read = read_client_record(base.path());

    // ASSERT ends the test here when nothing was read; the lines below dereference the optional.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->archive, written.archive);
    // Both are vectors, so the order of the files must survive as well as their fields.
    EXPECT_EQ(read->files, written.files);
    // One file to a line, for a person comparing two records.
    EXPECT_THAT(read_file(client_record_path(base.path())),
                ::testing::HasSubstr("\n[\"data/level1.pak\",0,0],\n"));
}

TEST(ClientRecord, NeverWritesOverAnExistingFile) {
    TempDir base;
    write_file(client_record_path(base.path()), "something else");
    // An occupied path makes the writer throw instead of replacing what is there.
    EXPECT_THROW(write_client_record(client_record_path(base.path()), sample_record()),
                 fs::filesystem_error);
    // The exception alone would not prove enough: a writer that emptied the file before failing
    // would throw too.
    EXPECT_EQ(read_file(client_record_path(base.path())), "something else");
}

TEST(ClientRecord, AGameFolderWithoutOneHasNone) {
    TempDir base;
    // No record is an ordinary answer, nullopt, and not an error. An unusable record throws
    // instead, so a caller can tell the two apart.
    EXPECT_EQ(read_client_record(base.path()), std::nullopt);
}

// Users may write the game folder; a record that names anything but a plain path below it is
// refused as a whole, so that no repair writes and no update removes outside the game folder.
struct UnusableRecord {
    // It ends up in the test's name through the last argument of INSTANTIATE_TEST_SUITE_P, so it
    // must be unique in its table and hold no spaces or punctuation.
    const char* label;
    std::string text;

    // GoogleTest prints the parameter with this operator when a case fails; without it the output
    // would be a dump of the struct's bytes.
    friend std::ostream& operator<<(std::ostream& stream, const UnusableRecord& c) {
        return stream << c.label;
    }
};

// path_json is pasted in as it stands, so the caller supplies JSON, quotes and escapes included:
// two backslashes in a row there are read as one. Size 1 and CRC 2 are valid, which leaves the
// path as the reason for a refusal.
std::string record_naming(const std::string& path_json) {
    return R"({"record":"vireth installed client","version":1,"archive":{"url":"u"},"files":[[)" +
           path_json + ",1,2]]}";
}

class UnusableRecordTest : public ::testing::TestWithParam<UnusableRecord> {};

TEST_P(UnusableRecordTest, IsRefused) {
    TempDir base;
    write_file(client_record_path(base.path()), GetParam().text);
    // A nullopt would fail here: a record that cannot be used must not pass for a missing one.
    EXPECT_THROW(read_client_record(base.path()), std::runtime_error);
}

// The first seven rows break the format, the others name a path that is refused. CutShort keeps 60
// characters, which ends just after the quote that opens "url". CrcTooLarge is 2 to the power 32,
// one more than 32 bits hold. "data/../../system.dll" goes down one folder and up two, so it lands
// beside the game folder although it starts inside. TheRecordItself is spelled in mixed case, so
// comparing names exactly would let it through.
INSTANTIATE_TEST_SUITE_P(
    Records, UnusableRecordTest,
    ::testing::Values(
        UnusableRecord{"NotJson", "not json at all"},
        UnusableRecord{"CutShort", record_naming(R"("main.exe")").substr(0, 60)},
        UnusableRecord{"AnotherKind", R"({"record":"something else","version":1,"files":[]})"},
        UnusableRecord{"LaterVersion",
                       R"({"record":"vireth installed client","version":2,"files":[]})"},
        UnusableRecord{"NoFiles", R"({"record":"vireth installed client","version":1})"},
        UnusableRecord{"FileWithoutCrc",
                       R"({"record":"vireth installed client","version":1,"archive":{},)"
                       R"("files":[["main.exe",1]]})"},
        UnusableRecord{"CrcTooLarge",
                       R"({"record":"vireth installed client","version":1,"archive":{},)"
                       R"("files":[["main.exe",1,4294967296]]})"},
        UnusableRecord{"ParentFolder", record_naming(R"("../outside/system.dll")")},
        UnusableRecord{"ParentInside", record_naming(R"("data/../../system.dll")")},
        UnusableRecord{"Absolute", record_naming(R"("/etc/hostname")")},
        UnusableRecord{"Drive", record_naming(R"("C:/Windows/system.dll")")},
        UnusableRecord{"Backslash", record_naming(R"("data\\..\\..\\system.dll")")},
        UnusableRecord{"EmptyComponent", record_naming(R"("data//level.pak")")},
        UnusableRecord{"Dot", record_naming(R"("./main.exe")")},
        UnusableRecord{"Empty", record_naming(R"("")")},
        UnusableRecord{"ControlCharacter", record_naming(R"("data/a\u0001b")")},
        UnusableRecord{"StagingFolder",
                       record_naming(R"("virethclient.staging/placement.journal")")},
        UnusableRecord{"TheRecordItself", record_naming(R"("VirethClient.Record")")}),
    [](const auto& test) { return std::string(test.param.label); });

// A record in the form the installer writes (one file to a line), with each line's oddity where
// a hand-made reading of that form could judge otherwise than JSON's rules: the record reads as
// JSON reads it, or is refused as JSON refuses it.
struct WrittenFormCase {
    const char* label;
    std::string head;   // the record before its list of files
    std::string lines;  // the list's lines, each ending in ",\n" but the last
    std::string tail;   // after the list
    // An empty list of files and no list at all are different expectations; nullopt means that
    // reading must throw.
    std::optional<std::vector<RecordedFile>> files;  // nothing: refused

    friend std::ostream& operator<<(std::ostream& stream, const WrittenFormCase& c) {
        return stream << c.label;
    }
};

// The object is left open on purpose: the test appends the "files" member and the closing brace,
// so a head used here must not end in a brace of its own.
const std::string WRITTEN_HEAD =
    R"({"archive":{"length":7,"sha256":"","url":"u","validator":"v"},"record":"vireth installed client","version":1)";

class WrittenFormTest : public ::testing::TestWithParam<WrittenFormCase> {};

TEST_P(WrittenFormTest, ReadsAsJsonReadsIt) {
    TempDir base;
    // The list opens on a line of its own and closes with "]}" on another, and the tail comes
    // after that brace. AMemberAfterTheList therefore puts a member behind a finished object,
    // which JSON does not allow.
    write_file(client_record_path(base.path()),
               GetParam().head + ",\"files\":[\n" + GetParam().lines + "\n]}" + GetParam().tail);
    if (!GetParam().files) {
        EXPECT_THROW(read_client_record(base.path()), std::runtime_error);
        return;
    }
    const std::optional<ClientRecord> read = read_client_record(base.path());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->files, *GetParam().files);
    // Checking the address as well shows that the archive was read along with the list, even where
    // the validator contains text that looks like the list's start.
    EXPECT_EQ(read->archive.url, "u");
}

INSTANTIATE_TEST_SUITE_P(
    Records, WrittenFormTest,
    ::testing::Values(
        WrittenFormCase{"Plain", WRITTEN_HEAD, "[\"a.pak\",1,2],\n[\"data/b.pak\",0,0]", "\n",
                        std::vector<RecordedFile>{{"a.pak", 1, 2}, {"data/b.pak", 0, 0}}},
        WrittenFormCase{"EscapedQuote", WRITTEN_HEAD, R"(["say \"hi\".txt",1,2])", "",
                        std::vector<RecordedFile>{{"say \"hi\".txt", 1, 2}}},
        WrittenFormCase{"EscapedLetter", WRITTEN_HEAD, R"(["\u0061.pak",1,2])", "",
                        std::vector<RecordedFile>{{"a.pak", 1, 2}}},
        WrittenFormCase{"LargestNumbers", WRITTEN_HEAD,
                        R"(["a.pak",18446744073709551615,4294967295])", "",
                        std::vector<RecordedFile>{{"a.pak", UINT64_MAX, 0xFFFFFFFFu}}},
        WrittenFormCase{"SpacesInside", WRITTEN_HEAD, R"([ "a.pak" , 1 , 2 ])", "",
                        std::vector<RecordedFile>{{"a.pak", 1, 2}}},
        WrittenFormCase{"AMemberAfterTheList", WRITTEN_HEAD, R"(["a.pak",1,2])",
                        R"(,"comment":"x"})", std::nullopt},
        WrittenFormCase{"TheListInAValidator",
                        R"({"archive":{"url":"u","validator":"x,\"files\":[\n"},)"
                        R"("record":"vireth installed client","version":1)",
                        R"(["a.pak",1,2])", "", std::vector<RecordedFile>{{"a.pak", 1, 2}}},
        WrittenFormCase{"AnEarlierListReplaced", WRITTEN_HEAD + R"(,"files":[["old.pak",1,2]])",
                        R"(["a.pak",3,4])", "", std::vector<RecordedFile>{{"a.pak", 3, 4}}},
        WrittenFormCase{"ParentFolder", WRITTEN_HEAD, R"(["../system.dll",1,2])", "", std::nullopt},
        WrittenFormCase{"TheRecordItself", WRITTEN_HEAD, R"(["virethclient.record",1,2])", "",
                        std::nullopt},
        WrittenFormCase{"NotUtf8", WRITTEN_HEAD, "[\"a\xFF.pak\",1,2]", "", std::nullopt},
        WrittenFormCase{"LeadingZero", WRITTEN_HEAD, R"(["a.pak",01,2])", "", std::nullopt},
        WrittenFormCase{"Negative", WRITTEN_HEAD, R"(["a.pak",-1,2])", "", std::nullopt},
        WrittenFormCase{"Fraction", WRITTEN_HEAD, R"(["a.pak",1.5,2])", "", std::nullopt},
        WrittenFormCase{"SizeBeyond64Bits", WRITTEN_HEAD, R"(["a.pak",18446744073709551616,2])", "",
                        std::nullopt},
        WrittenFormCase{"CrcBeyond32Bits", WRITTEN_HEAD, R"(["a.pak",1,4294967296])", "",
                        std::nullopt},
        WrittenFormCase{"FourFields", WRITTEN_HEAD, R"(["a.pak",1,2,3])", "", std::nullopt},
        WrittenFormCase{"AnotherKind", R"({"archive":{"url":"u"},"record":"other","version":1)",
                        R"(["a.pak",1,2])", "", std::nullopt},
        WrittenFormCase{"GarbageAfterTheEnd", WRITTEN_HEAD, R"(["a.pak",1,2])", "\nx",
                        std::nullopt}),
    [](const auto& test) { return std::string(test.param.label); });

struct ArchivePair {
    const char* label;
    ArchiveIdentity installed;
    // What the server offers now, as against what the record kept from the install. The rows below
    // leave the validator or the digest empty on this side.
    ArchiveIdentity offered;
    bool same;

    friend std::ostream& operator<<(std::ostream& stream, const ArchivePair& c) {
        return stream << c.label;
    }
};

class SameArchiveTest : public ::testing::TestWithParam<ArchivePair> {};

TEST_P(SameArchiveTest, ComparesWhatBothKnow) {
    EXPECT_EQ(same_archive(GetParam().installed, GetParam().offered), GetParam().same);
}

// A validator or digest that the offer leaves empty is unknown and does not count as a difference,
// so {"u", "\"a\"", 10, "d"} still matches an offer without a digest. Where both sides have a
// value, one mismatch is enough: length 10 against 11 makes another archive although address and
// validator agree.
INSTANTIATE_TEST_SUITE_P(
    Pairs, SameArchiveTest,
    ::testing::Values(
        ArchivePair{"Equal", {"u", "\"a\"", 10, "d"}, {"u", "\"a\"", 10, "d"}, true},
        ArchivePair{"OtherVersion", {"u", "\"a\"", 10, ""}, {"u", "\"b\"", 10, ""}, false},
        ArchivePair{"OtherLength", {"u", "\"a\"", 10, ""}, {"u", "\"a\"", 11, ""}, false},
        ArchivePair{"OtherAddress", {"u", "\"a\"", 10, ""}, {"v", "\"a\"", 10, ""}, false},
        ArchivePair{"OtherDigest", {"u", "\"a\"", 10, "d"}, {"u", "\"a\"", 10, "e"}, false},
        ArchivePair{"NoVersionFromTheServer", {"u", "\"a\"", 10, ""}, {"u", "", 10, ""}, true},
        ArchivePair{"NoDigestConfigured", {"u", "\"a\"", 10, "d"}, {"u", "\"a\"", 10, ""}, true}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace vireth
