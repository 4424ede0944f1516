#pragma once
// What a file that should have been an archive holds instead, told from its first bytes: a
// download that is not the archive is most often a web page (a captive portal's login page,
// served with status 200) or a server's text error message.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vireth {

// How many of a file's first bytes describe_file_kind looks at.
inline constexpr std::size_t FILE_KIND_SAMPLE_SIZE = 512;

// "an empty file (0 bytes)", "an HTML page (98 bytes)", "a text file (N bytes)", "a gzip
// archive (N bytes)" or "unknown data (N bytes)". `first_bytes` is the start of the file (at
// most FILE_KIND_SAMPLE_SIZE bytes are looked at), `size` its whole length.
std::string describe_file_kind(std::string_view first_bytes, std::uint64_t size);

// What a player is told when a downloaded file that should be a ZIP archive is not one: a web
// page most often means a network that wants its users to sign in first (a hotel's or a
// school's login page, sent with status 200). Empty when the file starts as a ZIP archive does
// (a damaged archive is another fault) or cannot be read.
std::string not_an_archive_reason(const std::filesystem::path& file);

}  // namespace vireth
