// The settings as the installer uses them: each key of config.json reaches its own field, and
// only that one, read by its key's rule.

#include "engine/core/installer_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace vireth {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

std::string digest_of(char digit) {
    return std::string(64, digit);
}

TEST(InstallerSettings, TheDefaultsGiveEveryFieldItsDefault) {
    const InstallerSettings settings = read_settings(DEFAULT_CONFIG);
    EXPECT_TRUE(settings.require_admin);
    EXPECT_TRUE(settings.enable_screen_dim);
    EXPECT_FALSE(settings.enable_test_overrides);
    EXPECT_THAT(settings.client.url, ::testing::EndsWith("/installers/virethclient.zip"));
    EXPECT_THAT(settings.vcredist.url, ::testing::EndsWith("/installers/vcredist.zip"));
    EXPECT_THAT(settings.directx.url, ::testing::EndsWith("/installers/directx.zip"));
    EXPECT_EQ(settings.vcredist.folder_name, "vcredist");
    EXPECT_EQ(settings.directx.folder_name, "directx");
    for (const ArchiveSource* source : {static_cast<const ArchiveSource*>(&settings.client),
                                        static_cast<const ArchiveSource*>(&settings.vcredist),
                                        static_cast<const ArchiveSource*>(&settings.directx)}) {
        EXPECT_THAT(source->expected_sha256, IsEmpty());
        EXPECT_THAT(source->digest_error, IsEmpty());
        EXPECT_EQ(source->attempts, 5);
    }
    EXPECT_EQ(settings.required_arch, "x64");
    EXPECT_THAT(settings.directx_dlls, SizeIs(19));
    EXPECT_THAT(settings.developer_password_sha256, IsEmpty());
    EXPECT_EQ(settings.download_attempts, 5);
    EXPECT_THAT(settings.warnings, IsEmpty());
}

// Every value differs from every other, so a key read into the wrong field shows.
TEST(InstallerSettings, EachKeyReachesItsOwnField) {
    ConfigMap config = DEFAULT_CONFIG;
    config["require_admin"] = false;
    config["enable_screen_dim"] = 0;
    config["enable_test_overrides"] = "yes";
    config["client_download_url"] = "https://a.example/client.zip";
    config["vcredist_zip_url"] = "https://b.example/vc.zip";
    config["directx_zip_url"] = "https://c.example/dx.zip";
    config["client_zip_sha256"] = digest_of('1');
    config["vcredist_zip_sha256"] = digest_of('B');
    config["directx_zip_sha256"] = digest_of('3');
    config["vcredist_folder_name"] = "vc folder";
    config["directx_folder_name"] = "dx folder";
    config["required_arch"] = "x86";
    config["directx_dlls"] = {"one.dll", "two.dll"};
    config["developer_password_sha256"] = digest_of('4');
    config["download_attempts"] = 7;

    const InstallerSettings settings = read_settings(config);
    EXPECT_FALSE(settings.require_admin);
    EXPECT_FALSE(settings.enable_screen_dim);
    EXPECT_TRUE(settings.enable_test_overrides);
    EXPECT_EQ(settings.client.url, "https://a.example/client.zip");
    EXPECT_EQ(settings.vcredist.url, "https://b.example/vc.zip");
    EXPECT_EQ(settings.directx.url, "https://c.example/dx.zip");
    EXPECT_EQ(settings.client.expected_sha256, digest_of('1'));
    EXPECT_EQ(settings.vcredist.expected_sha256, digest_of('b'));
    EXPECT_EQ(settings.directx.expected_sha256, digest_of('3'));
    EXPECT_EQ(settings.vcredist.folder_name, "vc folder");
    EXPECT_EQ(settings.directx.folder_name, "dx folder");
    EXPECT_EQ(settings.required_arch, "x86");
    EXPECT_THAT(settings.directx_dlls, ElementsAre("one.dll", "two.dll"));
    EXPECT_EQ(settings.developer_password_sha256, digest_of('4'));
    EXPECT_EQ(settings.download_attempts, 7);
    EXPECT_EQ(settings.client.attempts, 7);
    EXPECT_EQ(settings.vcredist.attempts, 7);
    EXPECT_EQ(settings.directx.attempts, 7);
    EXPECT_THAT(settings.warnings, IsEmpty());
}

// Found when the settings are read, at the start, not first when an install needs them.
TEST(InstallerSettings, AValueOfTheWrongTypeIsWarnedAboutAtOnce) {
    ConfigMap config = DEFAULT_CONFIG;
    config["vcredist_zip_url"] = 42;
    config["directx_zip_sha256"] = "not a digest";
    const InstallerSettings settings = read_settings(config);
    EXPECT_THAT(settings.vcredist.url, ::testing::EndsWith("/installers/vcredist.zip"));
    EXPECT_THAT(settings.directx.expected_sha256, IsEmpty());
    EXPECT_EQ(settings.directx.digest_error,
              "Invalid directx_zip_sha256: a text of 12 characters where a SHA-256 digest of 64 "
              "hexadecimal digits is expected");
    EXPECT_THAT(settings.client.digest_error, IsEmpty());
    EXPECT_THAT(settings.warnings, SizeIs(2));
}

// A key the installer does not know is named with the known key nearest in spelling: a digest
// under a wrong name must not leave its check silently undone.
TEST(InstallerSettings, AnUnknownKeyIsWarnedAboutWithTheNearestKnownOne) {
    const struct {
        const char* key;
        const char* nearest;
    } cases[] = {{"vcredist_sha256", "vcredist_zip_sha256"},
                 {"client_download_ulr", "client_download_url"},
                 {"Require_Admin", "require_admin"},
                 {"download_retries", "download_attempts"}};
    for (const auto& unknown : cases) {
        ConfigMap config = DEFAULT_CONFIG;
        config[unknown.key] = "x";
        EXPECT_THAT(read_settings(config).warnings,
                    ElementsAre(std::string("Unknown configuration key '") + unknown.key +
                                "' is ignored; did you mean '" + unknown.nearest + "'?"))
            << unknown.key;
    }
    EXPECT_THAT(read_settings(DEFAULT_CONFIG).warnings, IsEmpty()) << "every default is known";
}

}  // namespace
}  // namespace vireth

namespace vireth {
namespace {

// Each archive's mirrors from config.json as the installer loads it: its own list, in order,
// behind its main address, with what is no https address left out and named.
TEST(InstallerSettings, EachArchiveTakesTheMirrorsOfItsOwnList) {
    test_support::TempDir base;
    test_support::write_file(base / "config.json", R"({
        "client_download_mirrors": ["https://m1.example/client.zip", "https://m2.example/client.zip"],
        "vcredist_zip_mirrors": ["https://m3.example/vc.zip", "file:///srv/vc.zip", 5],
        "directx_zip_mirrors": "https://m4.example/dx.zip"
    })");
    const InstallerSettings settings = read_settings(load_config(base.path()));
    EXPECT_THAT(settings.client.url, ::testing::EndsWith("/installers/virethclient.zip"))
        << "the main address stays, and stays first";
    EXPECT_THAT(settings.client.mirrors,
                ElementsAre("https://m1.example/client.zip", "https://m2.example/client.zip"));
    EXPECT_THAT(settings.vcredist.mirrors, ElementsAre("https://m3.example/vc.zip"));
    EXPECT_THAT(settings.directx.mirrors, IsEmpty());
    EXPECT_THAT(settings.warnings,
                ElementsAre("Configuration key directx_zip_mirrors is a text, not a list of https "
                            "addresses; no mirrors are used",
                            "Configuration key vcredist_zip_mirrors holds 'file:///srv/vc.zip', "
                            "which is not an https address; it is skipped",
                            "Configuration key vcredist_zip_mirrors holds a number among its "
                            "addresses; it is skipped"));
    EXPECT_THAT(read_settings(DEFAULT_CONFIG).client.mirrors, IsEmpty()) << "none by default";
}

}  // namespace
}  // namespace vireth
