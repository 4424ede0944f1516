// Archives taken from a folder instead of the server: a source folder an administrator filled
// once, and `file:` addresses. The client installed so is the server's client to every later
// check, repair and update.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "engine/client/client_files.h"
#include "engine/client/client_record.h"
#include "engine/client/client_update.h"
#include "engine/client/client_verify.h"
#include "engine/core/config_keys.h"
#include "engine/core/file_address.h"
#include "engine/core/installer_settings.h"
#include "engine/core/utf8.h"
#include "engine/requirements/requirement_install.h"
#include "support/published_client.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using test_support::change_one_byte;
using test_support::HttpsTestServer;
using test_support::pattern_entry;
using test_support::read_file;
using test_support::snapshot_without_record;
using test_support::text_entry;

nlohmann::json client_recipe(const std::string& version) {
    return {{"entries",
             {text_entry("main.exe", "MZ game " + version),
              pattern_entry("data/music.pak", 300000, "deflated"),
              text_entry("data/level1.pak", "level one " + version)}}};
}

// The `file:` address of `path`: "file:///C:/..." on Windows, "file:///tmp/..." elsewhere.
std::string file_address_of(const fs::path& path) {
    std::string generic = path_to_utf8(path);
    std::replace(generic.begin(), generic.end(), '\\', '/');
    if (!generic.starts_with("/")) {
        generic.insert(0, "/");
    }
    return "file://" + generic;
}

class LocalSourceTest : public test_support::PublishedClientTest {
protected:
    // The published archive, copied into the source folder under the client's archive name.
    fs::path fill_source_folder() {
        const fs::path folder = _base.path() / "share" / "vireth archives";
        fs::create_directories(folder);
        fs::copy_file(HttpsTestServer::get().serve_dir() / (_name + ".zip"),
                      folder / CLIENT_ARCHIVE_NAME);
        return folder;
    }

    InstallerSettings settings_with(const nlohmann::json& values) {
        ConfigMap config = nlohmann::json::object();
        config[config_keys::CLIENT_DOWNLOAD_URL] = url();
        config.update(values);
        return read_settings(config);
    }
};

TEST_F(LocalSourceTest, TheClientFromTheSourceFolderIsTheServersToEveryLaterCheckRepairAndUpdate) {
    publish(client_recipe("1.0"));
    const fs::path folder = fill_source_folder();
    const InstallerSettings settings =
        settings_with({{config_keys::SOURCE_FOLDER, path_to_utf8(folder)}});

    ASSERT_EQ(install_requirement(Requirement::GAME_FILES, game(), settings), Outcome::ok());
    EXPECT_EQ(served_bytes(), 0u);
    EXPECT_EQ(read_file(game() / "main.exe"), "MZ game 1.0");
    EXPECT_EQ(read_client_record(game())->archive.url, url());
    EXPECT_TRUE(fs::exists(folder / CLIENT_ARCHIVE_NAME)) << "the share's copy is never moved";
    EXPECT_FALSE(fs::exists(game() / CLIENT_ARCHIVE_NAME));
    EXPECT_EQ(check_for_update(url(), game()).answer, UpdateAnswer::NONE);

    change_one_byte(game() / "data" / "level1.pak", 3);
    ASSERT_EQ(install_requirement(Requirement::GAME_FILES, game(), settings), Outcome::ok());
    ASSERT_TRUE(verify_installed_client(game())->whole());

    publish(client_recipe("1.1"));
    EXPECT_EQ(check_for_update(url(), game()).answer, UpdateAnswer::AVAILABLE);
    ASSERT_EQ(update_client(url(), game()), Outcome::ok());
    EXPECT_EQ(read_file(game() / "main.exe"), "MZ game 1.1");
}

TEST_F(LocalSourceTest, AnArchiveTheSourceFolderLacksIsDownloaded) {
    publish(client_recipe("1.0"));
    const fs::path empty = _base.path() / "empty share";
    fs::create_directories(empty);

    ASSERT_EQ(
        install_requirement(Requirement::GAME_FILES, game(),
                            settings_with({{config_keys::SOURCE_FOLDER, path_to_utf8(empty)}})),
        Outcome::ok());
    // The archive, and its first byte, asked before it for its length and version.
    EXPECT_EQ(served_bytes(), archive_size() + 1);
}

// The digest test is the download's: a copy that does not match places nothing.
TEST_F(LocalSourceTest, ACopyWithAnotherDigestPlacesNothing) {
    publish(client_recipe("1.0"));
    const fs::path folder = fill_source_folder();
    const std::string other(64, 'a');

    const Outcome outcome =
        install_requirement(Requirement::GAME_FILES, game(),
                            settings_with({{config_keys::SOURCE_FOLDER, path_to_utf8(folder)},
                                           {config_keys::CLIENT_ZIP_SHA256, other}}));

    EXPECT_FALSE(outcome.success);
    EXPECT_THAT(outcome.reason, ::testing::HasSubstr("damaged"));
    EXPECT_TRUE(snapshot_without_record(game()).empty());
    EXPECT_FALSE(fs::exists(client_record_path(game())));
}

TEST_F(LocalSourceTest, AFileAddressIsTakenAndNamesTheClientInItsRecord) {
    publish(client_recipe("1.0"));
    const fs::path archive = fill_source_folder() / CLIENT_ARCHIVE_NAME;
    // The blank of the folder's name escaped, as a browser writes it.
    std::string address = file_address_of(archive);
    address.replace(address.find(' '), 1, "%20");

    ASSERT_EQ(install_requirement(Requirement::GAME_FILES, game(),
                                  settings_with({{config_keys::CLIENT_DOWNLOAD_URL, address}})),
              Outcome::ok());
    EXPECT_EQ(served_bytes(), 0u);
    EXPECT_EQ(read_client_record(game())->archive.url, address);
    EXPECT_TRUE(verify_installed_client(game())->whole());
}

TEST_F(LocalSourceTest, AFileAddressThatNamesNothingFailsSayingSo) {
    const Outcome outcome = install_requirement(
        Requirement::GAME_FILES, game(),
        settings_with(
            {{config_keys::CLIENT_DOWNLOAD_URL, file_address_of(_base.path() / "absent.zip")}}));

    EXPECT_FALSE(outcome.success);
    EXPECT_THAT(outcome.reason, ::testing::HasSubstr("could not be read from its folder"));
}

struct AddressCase {
    const char* address;
    std::optional<const char*> path;
};

class FileAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(FileAddress, NamesItsFile) {
    const std::optional<fs::path> path = file_address_path(GetParam().address);
    if (GetParam().path) {
        ASSERT_TRUE(path) << GetParam().address;
        EXPECT_EQ(path_to_utf8(*path), *GetParam().path);
    } else {
        EXPECT_FALSE(path) << path_to_utf8(path.value_or(fs::path()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, FileAddress,
    ::testing::Values(
#ifdef _WIN32
        AddressCase{"file:///C:/games/virethclient.zip", "C:/games/virethclient.zip"},
        AddressCase{"file://fileserver/share/vireth/directx.zip",
                    "//fileserver/share/vireth/directx.zip"},
#else
        AddressCase{"file:///srv/vireth/virethclient.zip", "/srv/vireth/virethclient.zip"},
        AddressCase{"file://fileserver/share/directx.zip", std::nullopt},
#endif
        AddressCase{"FILE://localhost/srv/a%20b.zip", "/srv/a b.zip"},
        AddressCase{"file:/srv/x.zip", "/srv/x.zip"},
        AddressCase{"file:///srv/%C3%A9t%C3%A9.zip", "/srv/\xC3\xA9t\xC3\xA9.zip"},
        AddressCase{"file:///srv/folder/", std::nullopt},
        AddressCase{"file:///srv/bad%zz.zip", std::nullopt},
        AddressCase{"file:///srv/cut%2", std::nullopt},
        AddressCase{"file:///srv/nul%00.zip", std::nullopt},
        AddressCase{"file:///srv/x.zip?version=2", std::nullopt},
        AddressCase{"file:relative.zip", std::nullopt},
        AddressCase{"https://example.com/virethclient.zip", std::nullopt}));

}  // namespace
}  // namespace vireth
