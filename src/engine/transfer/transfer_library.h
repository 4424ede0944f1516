#pragma once
// What the library behind downloads is: its version for the log's banner, and whether it can
// speak HTTPS at all, which start-up checks before anything else.

#include <string>

namespace vireth {

// The transfer library's name and version, "libcurl 7.88.1".
std::string transfer_library_version();

// Whether the library was built with TLS; without it no download can succeed.
bool https_supported();

// Which certification authorities a download trusts: those of SSL_CERT_FILE when it is set (a
// company proxy's root, or a test authority), else the system's.
std::string certificate_store_description();

}  // namespace vireth
