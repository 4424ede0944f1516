#pragma once
// The names of config.json's keys, written once: code that reads a setting names it through
// these, so a misspelled key is a compile error instead of a setting silently not read.

#include <array>

namespace vireth::config_keys {

inline constexpr const char* REQUIRE_ADMIN = "require_admin";
inline constexpr const char* ENABLE_SCREEN_DIM = "enable_screen_dim";
inline constexpr const char* CLIENT_DOWNLOAD_URL = "client_download_url";
inline constexpr const char* DIRECTX_ZIP_URL = "directx_zip_url";
inline constexpr const char* VCREDIST_ZIP_URL = "vcredist_zip_url";
inline constexpr const char* DIRECTX_FOLDER_NAME = "directx_folder_name";
inline constexpr const char* VCREDIST_FOLDER_NAME = "vcredist_folder_name";
inline constexpr const char* REQUIRED_ARCH = "required_arch";
inline constexpr const char* DIRECTX_DLLS = "directx_dlls";
inline constexpr const char* ENABLE_TEST_OVERRIDES = "enable_test_overrides";
inline constexpr const char* DEVELOPER_PASSWORD_SHA256 = "developer_password_sha256";
inline constexpr const char* VCREDIST_ZIP_SHA256 = "vcredist_zip_sha256";
inline constexpr const char* DIRECTX_ZIP_SHA256 = "directx_zip_sha256";
inline constexpr const char* CLIENT_ZIP_SHA256 = "client_zip_sha256";
inline constexpr const char* DOWNLOAD_ATTEMPTS = "download_attempts";
inline constexpr const char* SOURCE_FOLDER = "source_folder";
inline constexpr const char* DOWNLOAD_RATE_LIMIT = "download_rate_limit";
inline constexpr const char* CLIENT_DOWNLOAD_MIRRORS = "client_download_mirrors";
inline constexpr const char* DIRECTX_ZIP_MIRRORS = "directx_zip_mirrors";
inline constexpr const char* VCREDIST_ZIP_MIRRORS = "vcredist_zip_mirrors";
inline constexpr const char* DOWNLOAD_CONNECTIONS = "download_connections";
inline constexpr const char* RELEASE_MANIFEST_URL = "release_manifest_url";

// Every key above: what config.json may hold. Another key is a misspelling or a setting this
// version does not have, and is named in a warning.
inline constexpr std::array ALL = {
    REQUIRE_ADMIN,        ENABLE_SCREEN_DIM,       CLIENT_DOWNLOAD_URL,       DIRECTX_ZIP_URL,
    VCREDIST_ZIP_URL,     DIRECTX_FOLDER_NAME,     VCREDIST_FOLDER_NAME,      REQUIRED_ARCH,
    DIRECTX_DLLS,         ENABLE_TEST_OVERRIDES,   DEVELOPER_PASSWORD_SHA256, VCREDIST_ZIP_SHA256,
    DIRECTX_ZIP_SHA256,   CLIENT_ZIP_SHA256,       DOWNLOAD_ATTEMPTS,         SOURCE_FOLDER,
    DOWNLOAD_RATE_LIMIT,  CLIENT_DOWNLOAD_MIRRORS, DIRECTX_ZIP_MIRRORS,       VCREDIST_ZIP_MIRRORS,
    DOWNLOAD_CONNECTIONS, RELEASE_MANIFEST_URL};

}  // namespace vireth::config_keys
