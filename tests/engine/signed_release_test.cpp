// The installer built with the demo's public key (as scripts/run.sh builds it): installs,
// updates and runtime installs from the local HTTPS server, which publishes releases signed with
// the demo's private key. Each way a release can be wrong (the archive, the manifest, the key,
// an old release replayed, an expired one, a mirror with another archive of the same length, a
// configured digest that disagrees) fails the step before anything runs or moves: the game
// folder, the runtime's folder included, is as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include <zlib.h>

#include "engine/client/client_files.h"
#include "engine/client/client_record.h"
#include "engine/client/client_verify.h"
#include "engine/client/release_archives.h"
#include "engine/core/installer_settings.h"
#include "engine/release/release_key.h"
#include "engine/release/release_signature.h"
#include "engine/release/signed_release.h"
#include "engine/requirements/requirement_install.h"
#include "engine/requirements/update_question.h"
#include "engine/runtime/runtime_components.h"
#include "engine/transfer/sha256_hasher.h"
#include "support/install_fixture.h"
#include "support/published_client.h"
#include "support/unused_port.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::snapshot;
using test_support::TempDir;
using test_support::write_file;
using ::testing::HasSubstr;

const fs::path DEMO_KEYS = VIRETH_DEMO_KEY_DIR;

std::string batch_that_leaves_a_mark() {
    // The batch file marks the game folder when it runs: a step that should have stopped
    // before it shows in the folder's snapshot.
    return "@echo off\r\necho ran> \"%~dp0..\\ran.txt\"\r\nexit /b 0\r\n";
}

nlohmann::json client_recipe(const std::string& level_text) {
    return {{"entries",
             {{{"name", "main.exe"}, {"text", "MZ stand-in"}},
              {{"name", "data/level1.pak"}, {"text", level_text}, {"method", "stored"}},
              {{"name", "data/music.pak"}, {"pattern", 200000}, {"method", "stored"}}}}};
}

class SignedReleaseTest : public ::testing::Test {
public:
    void SetUp() override {
        _fixture.publish("virethclient.zip", client_recipe("level one"));
        _fixture.publish(
            "directx.zip",
            {{"entries",
              {{{"name", DIRECTX_RUNTIME.batch_name}, {"text", batch_that_leaves_a_mark()}},
               {{"name", "d3dx9_43.dll"}, {"pattern", 5000}}}}});
    }

    fs::path base() const { return _fixture.base_dir(); }
    fs::path published(const std::string& name) const { return _fixture.published(name); }

    // The release of the archives published now, signed by `private_key`.
    void sign(std::uint64_t release, const std::string& expires = utc_date_today(30),
              const fs::path& private_key = DEMO_KEYS / "release-demo-key.pem") {
        const ReleaseManifest manifest = describe_release(
            {published("virethclient.zip"), published("directx.zip")}, release, expires);
        const std::string text = release_manifest_text(manifest);
        write_file(published("release.json"), text);
        write_file(published("release.json.sig"), sign_release(read_file(private_key), text));
    }

    Outcome install(Requirement requirement) const {
        return install_requirement(requirement, base(), read_settings(_fixture.config));
    }

    ClientRecord record() const { return read_client_record(base()).value(); }

    // Another archive at the mirror's address, of the same length as the published one.
    std::string same_length_mirror(const std::string& name) {
        std::string bytes = read_file(published(name));
        bytes[bytes.size() / 2] ^= 0x20;
        write_file(published("mirror/" + name), bytes);
        return test_support::HttpsTestServer::get().url(
            "/" + published("mirror").parent_path().filename().string() + "/mirror/" + name);
    }

    test_support::InstallFixture _fixture;
};

TEST_F(SignedReleaseTest, TheBuildHoldsTheDemoKey) {
    EXPECT_EQ(built_in_release_key(), read_file(DEMO_KEYS / "release-demo-key.pub.pem"));
    EXPECT_TRUE(is_release_public_key(built_in_release_key()));
}

TEST_F(SignedReleaseTest, InstallsTheSignedClientAndKeepsItsReleaseAndDigests) {
    sign(3);

    ASSERT_EQ(install(Requirement::GAME_FILES), Outcome::ok());

    const ClientRecord installed = record();
    EXPECT_EQ(installed.release, 3u);
    EXPECT_EQ(installed.file_sha256.at("data/level1.pak"), sha256_hex("level one"));
    EXPECT_EQ(installed.file_sha256.size(), installed.files.size());
    EXPECT_FALSE(fs::exists(base() / "virethrelease.json"));
}

// The main address is down: the release, its signature and the client come from the mirror,
// which publishes the release beside its archive as the main address does.
TEST_F(SignedReleaseTest, TakesTheSignedReleaseFromAMirrorWhenTheMainAddressIsDown) {
    sign(3);
    const std::string mirror = _fixture.config["client_download_url"].get<std::string>();
    _fixture.config["client_download_url"] =
        "https://" + test_support::HttpsTestServer::host() + ":" +
        std::to_string(test_support::unused_local_port()) + "/installers/virethclient.zip";
    _fixture.config["client_download_mirrors"] = nlohmann::json::array({mirror});

    ASSERT_EQ(install(Requirement::GAME_FILES), Outcome::ok());

    EXPECT_EQ(record().release, 3u);
    EXPECT_EQ(read_file(base() / "data" / "level1.pak"), "level one");
}

TEST_F(SignedReleaseTest, RunsTheSignedRuntimesBatchFile) {
    sign(3);

    ASSERT_EQ(install(Requirement::DIRECTX), Outcome::ok());

    EXPECT_EQ(read_file(base() / "ran.txt"), "ran\r\n");
}

TEST_F(SignedReleaseTest, UpdatesToAHigherReleaseByItsSignedFiles) {
    sign(3);
    ASSERT_EQ(install(Requirement::GAME_FILES), Outcome::ok());
    _fixture.publish("virethclient.zip", client_recipe("level uno"));
    sign(4);

    ASSERT_EQ(install(Requirement::GAME_FILES), Outcome::ok());

    EXPECT_EQ(read_file(base() / "data/level1.pak"), "level uno");
    EXPECT_EQ(record().release, 4u);
    EXPECT_EQ(record().file_sha256.at("data/level1.pak"), sha256_hex("level uno"));
}

// An update by ranges never holds the whole archive: each file it fetches is held to the
// release's digest instead, before anything is placed.
TEST_F(SignedReleaseTest, RefusesAFetchedPieceThatIsNotTheSignedFile) {
    sign(3);
    ASSERT_EQ(install(Requirement::GAME_FILES), Outcome::ok());
    const std::string prefix = published("x").parent_path().filename().string();
    _fixture.config["client_download_url"] = test_support::HttpsTestServer::get().url(
        "/_test/published?name=" + prefix + "/virethclient.zip&id=" + prefix);
    _fixture.config["release_manifest_url"] =
        test_support::HttpsTestServer::get().url("/" + prefix + "/release.json");
    _fixture.publish("virethclient.zip", client_recipe("level uno"));
    sign(4);
    // The server then offers another client of the same length, consistent in itself.
    _fixture.publish("virethclient.zip", client_recipe("level ONE"));
    const auto before = snapshot(base());

    const Outcome outcome = install(Requirement::GAME_FILES);

    EXPECT_THAT(outcome.error, HasSubstr("virethclient.zip does not match the release manifest: "
                                         "data/level1.pak has SHA-256 " +
                                         sha256_hex("level ONE")));
    EXPECT_EQ(snapshot(base()), before);
    EXPECT_EQ(record().release, 3u);
}

// A file changed so that its CRC-32 is the recorded one (here: the record's CRC-32 rewritten to
// it) is still found: a signed client is verified by the SHA-256 the operator signed.
TEST_F(SignedReleaseTest, VerifiesASignedClientByItsSignedDigests) {
    sign(3);
    ASSERT_EQ(install(Requirement::GAME_FILES), Outcome::ok());
    write_file(base() / "data/level1.pak", "level 1!!");
    ClientRecord forged = record();
    for (RecordedFile& file : forged.files) {
        if (file.path == "data/level1.pak") {
            file.crc = static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>("level 1!!"), 9));
        }
    }
    fs::remove(client_record_path(base()));
    write_client_record(client_record_path(base()), forged);

    const std::optional<ClientHealth> health = verify_installed_client(base());

    ASSERT_TRUE(health.has_value());
    EXPECT_EQ(health->faulty, (std::vector<FaultyFile>{{"data/level1.pak", FileFault::DAMAGED}}));
    forged.file_sha256.clear();
    EXPECT_TRUE(verify_recorded_files(base(), forged)->whole()) << "the CRC-32 check passes it";
}

TEST_F(SignedReleaseTest, OffersAnUpdateWhenTheSignedReleaseGrows) {
    sign(3);
    ASSERT_EQ(install(Requirement::GAME_FILES), Outcome::ok());
    const auto ask = [this] {
        return ask_for_update(read_settings(_fixture.config).client, base());
    };
    EXPECT_EQ(ask().answer, UpdateAnswer::NONE);

    _fixture.publish("virethclient.zip", client_recipe("level uno, remade"));
    sign(4);
    const UpdateCheck grown = ask();
    EXPECT_EQ(grown.answer, UpdateAnswer::AVAILABLE);
    EXPECT_EQ(grown.download_bytes, std::string("level uno, remade").size());

    sign(2);
    const UpdateCheck replayed = ask();
    EXPECT_EQ(replayed.answer, UpdateAnswer::NO_ANSWER);
    EXPECT_EQ(replayed.reason, "Release 2 is older than release 3 installed here");
}

// The operator signs the same archive again under a higher number (before the last release
// expired): no update is offered, and the next install step raises the recorded release, below
// which nothing is taken any more.
TEST_F(SignedReleaseTest, ASignedAgainArchiveRaisesTheRecordedReleaseAlone) {
    sign(3);
    ASSERT_EQ(install(Requirement::GAME_FILES), Outcome::ok());
    sign(4);
    EXPECT_EQ(ask_for_update(read_settings(_fixture.config).client, base()).answer,
              UpdateAnswer::NONE);
    const auto files = snapshot(base());

    ASSERT_EQ(install(Requirement::GAME_FILES), Outcome::ok());

    EXPECT_EQ(record().release, 4u);
    auto now = snapshot(base());
    now.erase(CLIENT_RECORD_NAME);
    auto before = files;
    before.erase(CLIENT_RECORD_NAME);
    EXPECT_EQ(now, before);
    sign(3);
    EXPECT_EQ(install(Requirement::DIRECTX).error,
              "Release 3 is older than release 4 installed here");
}

struct WrongRelease {
    const char* name;
    // Makes the release wrong once the good one is published and signed.
    std::function<void(SignedReleaseTest&, const char* archive)> spoil;
    // What the step's message says; %s is the archive's name.
    std::string says;
};

std::ostream& operator<<(std::ostream& stream, const WrongRelease& wrong) {
    return stream << wrong.name;
}

std::string with_archive(std::string text, const char* archive) {
    if (const std::size_t at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, archive);
    }
    return text;
}

const char* digest_key_of(const char* archive) {
    return std::string(archive) == "directx.zip" ? "directx_zip_sha256" : "client_zip_sha256";
}
const char* url_key_of(const char* archive) {
    return std::string(archive) == "directx.zip" ? "directx_zip_url" : "client_download_url";
}

class WrongReleaseTest
    : public SignedReleaseTest,
      public ::testing::WithParamInterface<std::tuple<WrongRelease, Requirement>> {};

TEST_P(WrongReleaseTest, FailsBeforeAnythingRunsOrMoves) {
    const auto& [wrong, requirement] = GetParam();
    const char* archive = requirement == Requirement::DIRECTX ? "directx.zip" : CLIENT_ARCHIVE_NAME;
    wrong.spoil(*this, archive);
    const auto before = snapshot(base());

    const Outcome outcome = install(requirement);

    EXPECT_FALSE(outcome.success);
    EXPECT_THAT(outcome.error, HasSubstr(with_archive(wrong.says, archive)));
    EXPECT_EQ(snapshot(base()), before) << "the game folder changed";
    EXPECT_FALSE(fs::exists(base() / "ran.txt"));
}

void replace_byte_of(const fs::path& file) {
    std::string bytes = read_file(file);
    bytes[bytes.size() / 3] ^= 0x01;
    write_file(file, bytes);
}

const WrongRelease WRONG_RELEASES[] = {
    {"TamperedArchive",
     [](SignedReleaseTest& test, const char* archive) {
         test.sign(5);
         auto& fixture = test._fixture;
         std::string bytes = read_file(fixture.published(archive));
         write_file(fixture.published(archive), bytes + "appended");
     },
     "%s does not match the release manifest: SHA-256 expected"},
    {"TamperedManifest",
     [](SignedReleaseTest& test, const char*) {
         test.sign(5);
         replace_byte_of(test._fixture.published("release.json"));
     },
     "The release manifest's signature is not valid"},
    {"WrongKey",
     [](SignedReleaseTest& test, const char*) {
         const TempDir keys;
         const fs::path other = keys / "other.pem";
         ASSERT_EQ(
             std::system(
                 ("openssl genpkey -algorithm ed25519 -out '" + other.string() + "'").c_str()),
             0);
         test.sign(5, utc_date_today(30), other);
     },
     "The release manifest's signature is not valid"},
    {"ExpiredManifest", [](SignedReleaseTest& test, const char*) { test.sign(5, "2026-12-01"); },
     "The release manifest expired on 2026-12-01"},
    {"OlderRelease",
     [](SignedReleaseTest& test, const char*) {
         test.sign(5);
         ASSERT_EQ(install_requirement(Requirement::GAME_FILES, test._fixture.base_dir(),
                                       read_settings(test._fixture.config)),
                   Outcome::ok());
         test.sign(4);
     },
     "Release 4 is older than release 5 installed here"},
    {"SameLengthMirror",
     [](SignedReleaseTest& test, const char* archive) {
         test.sign(5);
         test._fixture.config["release_manifest_url"] = release_manifest_address(
             "", test._fixture.config[url_key_of(archive)].get<std::string>());
         test._fixture.config[url_key_of(archive)] = test.same_length_mirror(archive);
     },
     "%s does not match the release manifest: SHA-256 expected"},
    {"DisagreeingDigest",
     [](SignedReleaseTest& test, const char* archive) {
         test.sign(5);
         test._fixture.config[digest_key_of(archive)] = std::string(64, 'c');
     },
     " in config.json disagrees with the release manifest's SHA-256 of %s"},
    {"NoManifest", [](SignedReleaseTest&, const char*) {},
     "The release manifest could not be fetched"},
    {"Unsigned",
     [](SignedReleaseTest& test, const char*) {
         test.sign(5);
         fs::remove(test._fixture.published("release.json.sig"));
     },
     "The release manifest's signature could not be fetched"},
};

INSTANTIATE_TEST_SUITE_P(Cases, WrongReleaseTest,
                         ::testing::Combine(::testing::ValuesIn(WRONG_RELEASES),
                                            ::testing::Values(Requirement::DIRECTX,
                                                              Requirement::GAME_FILES)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) +
                                    (std::get<1>(test.param) == Requirement::DIRECTX ? "DirectX"
                                                                                     : "Client");
                         });

}  // namespace
}  // namespace vireth
