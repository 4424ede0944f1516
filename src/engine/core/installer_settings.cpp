#include "engine/core/installer_settings.h"

#include "engine/core/config_keys.h"
#include "engine/core/config_values.h"
#include "engine/core/file_address.h"
#include "engine/core/utf8.h"

namespace vireth {

namespace {

void read_archive_source(ArchiveSource& source, const ConfigMap& config, const char* url_key,
                         const char* mirrors_key, const char* digest_key, int attempts) {
    source.url = config_text(config, url_key);
    source.mirrors = mirror_addresses(config, mirrors_key);
    if (std::optional<std::filesystem::path> file = file_address_path(source.url)) {
        source.local_file = std::move(*file);
    }
    DigestSetting digest = digest_setting(config, digest_key);
    source.expected_sha256 = std::move(digest.digest);
    source.digest_error = std::move(digest.error);
    source.attempts = attempts;
    source.connections = download_connections(config);
}

}  // namespace

InstallerSettings read_settings(const ConfigMap& config) {
    namespace key = config_keys;
    InstallerSettings settings;
    settings.require_admin = is_flag_on(config, key::REQUIRE_ADMIN);
    settings.enable_screen_dim = is_flag_on(config, key::ENABLE_SCREEN_DIM);
    settings.enable_test_overrides = is_flag_on(config, key::ENABLE_TEST_OVERRIDES);
    settings.download_attempts = download_attempts(config);
    settings.download_rate_limit = download_rate_limit(config);
    settings.download_connections = download_connections(config);
    read_archive_source(settings.client, config, key::CLIENT_DOWNLOAD_URL,
                        key::CLIENT_DOWNLOAD_MIRRORS, key::CLIENT_ZIP_SHA256,
                        settings.download_attempts);
    read_archive_source(settings.vcredist, config, key::VCREDIST_ZIP_URL, key::VCREDIST_ZIP_MIRRORS,
                        key::VCREDIST_ZIP_SHA256, settings.download_attempts);
    settings.vcredist.folder_name = config_text(config, key::VCREDIST_FOLDER_NAME);
    read_archive_source(settings.directx, config, key::DIRECTX_ZIP_URL, key::DIRECTX_ZIP_MIRRORS,
                        key::DIRECTX_ZIP_SHA256, settings.download_attempts);
    settings.directx.folder_name = config_text(config, key::DIRECTX_FOLDER_NAME);
    settings.required_arch = config_text(config, key::REQUIRED_ARCH);
    settings.source_folder = utf8_to_path(config_text(config, key::SOURCE_FOLDER, ""));
    settings.directx_dlls = directx_dll_names(config);
    settings.client.release_manifest_url = config_text(config, key::RELEASE_MANIFEST_URL, "");
    settings.developer_password_sha256 = config_text(config, key::DEVELOPER_PASSWORD_SHA256, "");
    settings.warnings = unknown_key_warnings(config);
    for (std::string& warning : config_type_warnings(config)) {
        settings.warnings.push_back(std::move(warning));
    }
    return settings;
}

}  // namespace vireth
