#include "engine/core/installer_settings.h"

#include "engine/core/config_keys.h"
#include "engine/core/config_values.h"

namespace vireth {

namespace {

ArchiveSource archive_source(const ConfigMap& config, const char* url_key, const char* digest_key) {
    ArchiveSource source;
    source.url = config_text(config, url_key);
    DigestSetting digest = digest_setting(config, digest_key);
    source.expected_sha256 = std::move(digest.digest);
    source.digest_error = std::move(digest.error);
    source.attempts = download_attempts(config);
    return source;
}

RuntimeSource runtime_source(const ConfigMap& config, const char* url_key, const char* digest_key,
                             const char* folder_key) {
    RuntimeSource source;
    static_cast<ArchiveSource&>(source) = archive_source(config, url_key, digest_key);
    source.folder_name = config_text(config, folder_key);
    return source;
}

}  // namespace

InstallerSettings read_settings(const ConfigMap& config) {
    namespace key = config_keys;
    InstallerSettings settings;
    settings.require_admin = is_flag_on(config, key::REQUIRE_ADMIN);
    settings.enable_screen_dim = is_flag_on(config, key::ENABLE_SCREEN_DIM);
    settings.enable_test_overrides = is_flag_on(config, key::ENABLE_TEST_OVERRIDES);
    static_cast<ArchiveSource&>(settings.client) =
        archive_source(config, key::CLIENT_DOWNLOAD_URL, key::CLIENT_ZIP_SHA256);
    settings.vcredist = runtime_source(config, key::VCREDIST_ZIP_URL, key::VCREDIST_ZIP_SHA256,
                                       key::VCREDIST_FOLDER_NAME);
    settings.directx = runtime_source(config, key::DIRECTX_ZIP_URL, key::DIRECTX_ZIP_SHA256,
                                      key::DIRECTX_FOLDER_NAME);
    settings.required_arch = config_text(config, key::REQUIRED_ARCH);
    settings.directx_dlls = directx_dll_names(config);
    settings.developer_password_sha256 = config_text(config, key::DEVELOPER_PASSWORD_SHA256, "");
    settings.download_attempts = download_attempts(config);
    settings.warnings = config_type_warnings(config);
    return settings;
}

}  // namespace vireth
