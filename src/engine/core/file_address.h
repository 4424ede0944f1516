#pragma once
// Addresses of the `file:` kind, by which config.json may name an archive on this computer or on
// a network share instead of a server.

#include <filesystem>
#include <optional>
#include <string_view>

namespace vireth {

// The file a `file:` address names: "file:///C:/games/virethclient.zip", "file:///srv/x.zip",
// "file://server/share/x.zip" (a network share, on Windows only), with %-escapes decoded.
// Nothing for another address or one that names no file.
std::optional<std::filesystem::path> file_address_path(std::string_view address);

}  // namespace vireth
