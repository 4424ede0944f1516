// The signed release's manifest, read strictly, and its Ed25519 signature, made and checked with
// the demo's key pair (tools/demo). These need no key built in: the default build reads and
// checks manifests the same way, it only never asks for one.

#include "engine/release/release_manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/client/client_record.h"
#include "engine/release/release_key.h"
#include "engine/release/release_signature.h"
#include "engine/release/signed_release.h"
#include "support/temp_dir.h"

namespace vireth {
namespace {

using test_support::read_file;
using test_support::TempDir;
using ::testing::HasSubstr;

// Follows a release manifest from its text form to the verdict on it. The sample manifest is the
// common starting point: it is written as text, changed in one place and parsed again, so that a
// refusal can be traced to one known edit. The signature tests sign that text with the demo's
// private key and check it with the public one, and the judging test adds the expiry date and the
// release number. The rest covers the manifest's address, the built-in key and the client record
// that keeps a release's digests.
const std::string DIGEST_A(64, 'a');
// Differs from the first digest, so that an archive's digest mixed up with that of a file shows in
// a comparison.
const std::string DIGEST_B(64, 'b');

// Both key files come from the folder the build names in VIRETH_DEMO_KEY_DIR and must belong
// together, or the signature tests fail.
std::string demo_private_key() {
    return read_file(std::filesystem::path(VIRETH_DEMO_KEY_DIR) / "release-demo-key.pem");
}
std::string demo_public_key() {
    return read_file(std::filesystem::path(VIRETH_DEMO_KEY_DIR) / "release-demo-key.pub.pem");
}

// The refusal cases search the text of this manifest for pieces such as "release":7 and
// "size":3410, so a value changed here must be changed there too.
ReleaseManifest sample_manifest() {
    ReleaseManifest manifest;
    manifest.release = 7;
    manifest.expires = "2099-01-31";
    manifest.archives = {{"directx.zip", 3410, DIGEST_A, {}},
                         {"virethclient.zip",
                          41395,
                          DIGEST_B,
                          {{"main.exe", 12, DIGEST_A}, {"data/m\xC3\xBCnchen.pak", 0, DIGEST_B}}}};
    return manifest;
}

// The sample's text with `from` replaced by `to` once.
std::string edited(const std::string& from, const std::string& to) {
    std::string text = release_manifest_text(sample_manifest());
    const std::size_t at = text.find(from);
    // Does not stop the test by itself, but replace throws std::out_of_range for npos, so a stale
    // `from` cannot pass unnoticed.
    EXPECT_NE(at, std::string::npos) << from;
    // Replaces the first match only; DIGEST_A stands in the sample twice, and its second place
    // keeps the valid digest.
    return text.replace(at, from.size(), to);
}

TEST(ReleaseManifest, IsReadBackAsTheToolWroteIt) {
    const ReleaseManifest manifest = sample_manifest();
    EXPECT_EQ(parse_release_manifest(release_manifest_text(manifest)), manifest);
    // The lookup by name answers with a pointer, null for an archive the manifest does not list,
    // so a caller has to test it.
    ASSERT_NE(manifest.archive("directx.zip"), nullptr);
    EXPECT_EQ(manifest.archive("vcredist.zip"), nullptr);
}

TEST(ReleaseManifest, TakesDigestsInEitherCase) {
    const ReleaseManifest read = parse_release_manifest(edited(DIGEST_A, std::string(64, 'A')));
    // The digest is kept in lower case whatever the text had, so later comparisons can be plain
    // string comparisons.
    EXPECT_EQ(read.archives[0].sha256, DIGEST_A);
}

// One edit of the sample's text and a part of the message it must lead to. `from` has to match the
// written JSON exactly, without blanks around the colon.
struct Refusal {
    const char* name;
    std::string from;
    std::string to;
    const char* says;
};

std::ostream& operator<<(std::ostream& stream, const Refusal& refusal) {
    return stream << refusal.name;
}

class ManifestRefusal : public ::testing::TestWithParam<Refusal> {};

// A parse that returns reaches FAIL, and an exception of another type is not caught here, so it
// fails the test as well.
TEST_P(ManifestRefusal, NamesWhatIsWrong) {
    const Refusal& refusal = GetParam();
    try {
        parse_release_manifest(edited(refusal.from, refusal.to));
        FAIL() << "read";
    } catch (const ManifestRefused& refused) {
        EXPECT_THAT(refused.what(), HasSubstr(refusal.says));
    }
}

// Several cases have the right form and are still refused: 30 February is no day of the calendar,
// and aux.txt names a Windows device despite its extension. MAIN.exe clashes with main.exe because
// file names on Windows do not differ by case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestRefusal,
    ::testing::Values(
        Refusal{"UnknownVersion", "\"version\":1", "\"version\":2", "a version this installer"},
        Refusal{"NoVersion", "\"version\":1,", "", "a version this installer"},
        Refusal{"OtherKind", "vireth release", "something else", "not a release manifest"},
        Refusal{"UnknownMember", "\"release\":7", "\"release\":7,\"keys\":[]", "\"keys\""},
        Refusal{"NegativeRelease", "\"release\":7", "\"release\":-7", "whole number"},
        Refusal{"NegativeSize", "\"size\":3410", "\"size\":-1", "whole number"},
        Refusal{"FractionalSize", "\"size\":3410", "\"size\":34.5", "whole number"},
        Refusal{"ShortDigest", DIGEST_A, std::string(63, 'a'), "64 hexadecimal digits"},
        Refusal{"NonHexDigest", DIGEST_A, std::string(63, 'a') + "g", "64 hexadecimal digits"},
        Refusal{"NoDate", "2099-01-31", "soon", "YYYY-MM-DD"},
        Refusal{"NoSuchDay", "2099-01-31", "2099-02-30", "YYYY-MM-DD"},
        Refusal{"PathOutOfTheFolder", "\"main.exe\"", "\"../main.exe\"", "not a plain one"},
        Refusal{"AbsolutePath", "\"main.exe\"", "\"C:/Windows/main.exe\"", "not a plain one"},
        Refusal{"BackslashPath", "\"main.exe\"", "\"data\\\\main.exe\"", "not a plain one"},
        Refusal{"DevicePath", "\"main.exe\"", "\"aux.txt\"", "not a plain one"},
        Refusal{"ArchiveInAFolder", "\"directx.zip\"", "\"x/directx.zip\"", "plain file name"},
        Refusal{"ArchiveTwice", "\"directx.zip\"", "\"virethclient.zip\"", "named twice"},
        Refusal{"FileTwice", "\"data/m\xC3\xBCnchen.pak\"", "\"MAIN.exe\"", "twice"},
        Refusal{"NotJson", "{", "[", "not"}),
    [](const auto& test) { return std::string(test.param.name); });

// The Windows build checks signatures but cannot make them (release_signature_gcrypt.cpp);
// its check is tested on known answers (ed25519_signature_test.cpp).
#ifdef _WIN32
#define SKIP_WITHOUT_SIGNATURES() GTEST_SKIP() << "this build cannot sign"
#else
// Empty here, so the test goes on. The Windows variant returns from the function it stands in, so
// it belongs directly in the test's body, not in a helper.
#define SKIP_WITHOUT_SIGNATURES()
#endif

TEST(ReleaseSignature, IsCheckedWithTheMatchingPublicKey) {
    SKIP_WITHOUT_SIGNATURES();
    const std::string text = release_manifest_text(sample_manifest());
    const std::string signature = sign_release(demo_private_key(), text);
    ASSERT_EQ(signature.size(), ED25519_SIGNATURE_SIZE);

    EXPECT_TRUE(release_signature_valid(demo_public_key(), text, signature));
    std::string changed = text;
    // Flips one bit in the middle and keeps the length, the smallest change a signature has to
    // notice.
    changed[changed.size() / 2] ^= 1;
    EXPECT_FALSE(release_signature_valid(demo_public_key(), changed, signature));
    // One byte short: a wrong length must be answered with false, as must the unreadable key and
    // the private key in the public one's place below.
    EXPECT_FALSE(release_signature_valid(demo_public_key(), text, signature.substr(1)));
    EXPECT_FALSE(release_signature_valid("not a key", text, signature));
    EXPECT_FALSE(release_signature_valid(demo_private_key(), text, signature));
}

TEST(JudgedRelease, SaysWhichCheckFailed) {
    SKIP_WITHOUT_SIGNATURES();
    ReleaseManifest expired = sample_manifest();
    // Lies before the day passed to judge_release below, while the sample's own date lies long
    // after it.
    expired.expires = "2026-12-01";
    const std::string good = release_manifest_text(sample_manifest());
    const std::string old = release_manifest_text(expired);
    const std::string key = demo_public_key();
    const auto judged = [&](const std::string& text, const std::string& signature,
                            std::uint64_t highest) {
        // The current day is passed in as text, so the verdict does not depend on the machine's
        // clock.
        return judge_release(text, signature, key, highest, "2027-01-03").outcome.error;
    };
    const std::string good_signature = sign_release(demo_private_key(), good);

    // The highest release seen equals the manifest's own 7, which is accepted; with 8, in the last
    // check, it is refused.
    EXPECT_EQ(judged(good, good_signature, 7), "");
    // The added blank changes nothing in the JSON's meaning, but the signature covers the exact
    // bytes.
    EXPECT_EQ(judged(good + " ", good_signature, 0),
              "The release manifest's signature is not valid");
    // Signed correctly over its own text, so the date is the only reason left to refuse it.
    EXPECT_EQ(judged(old, sign_release(demo_private_key(), old), 0),
              "The release manifest expired on 2026-12-01");
    EXPECT_EQ(judged(good, good_signature, 8), "Release 7 is older than release 8 installed here");
}

// The query holds a slash of its own, so the folder must be found in the path alone: cutting at
// the last slash of the whole address would leave part of the query in it.
TEST(ReleaseManifestAddress, IsBesideTheClientArchiveUnlessConfigured) {
    EXPECT_EQ(release_manifest_address("", "https://dl.example/v/virethclient.zip?x=a/b"),
              "https://dl.example/v/release.json");
    EXPECT_EQ(release_manifest_address("https://other.example/r.json",
                                       "https://dl.example/v/virethclient.zip"),
              "https://other.example/r.json");
}

TEST(ReleaseKey, IsNoneInTheDefaultBuild) {
    EXPECT_TRUE(built_in_release_key().empty());
}

TEST(ClientRecordOfARelease, KeepsTheReleaseAndEachFilesDigest) {
    TempDir base;
    ClientRecord written;
    written.archive = {"https://dl.example/virethclient.zip", "\"v1\"", 41395, DIGEST_B};
    written.files = {{"main.exe", 12, 0x1234}, {"data/level1.pak", 0, 0}};
    // Only one of the two files has a digest, so the record must also keep the absence of the
    // other.
    written.file_sha256 = {{"main.exe", DIGEST_A}};
    written.release = 7;
    write_client_record(client_record_path(base.path()), written);

    // Written through client_record_path but read by the folder alone, so both sides must agree on
    // where the record lies.
    const std::optional<ClientRecord> read = read_client_record(base.path());

    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->files, written.files);
    EXPECT_EQ(read->file_sha256, written.file_sha256);
    EXPECT_EQ(read->release, 7u);
}

}  // namespace
}  // namespace vireth
