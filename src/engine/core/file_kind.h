#pragma once
// What a file that should have been an archive holds instead, told from its first bytes: a
// download that is not the archive is most often a web page (a captive portal's login page,
// served with status 200) or a server's text error message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vireth {

// How many of a file's first bytes describe_file_kind looks at.
inline constexpr std::size_t FILE_KIND_SAMPLE_SIZE = 512;

// "an empty file (0 bytes)", "an HTML page (98 bytes)", "a text file (N bytes)", "a gzip
// archive (N bytes)" or "unknown data (N bytes)". `first_bytes` is the start of the file (at
// most FILE_KIND_SAMPLE_SIZE bytes are looked at), `size` its whole length.
std::string describe_file_kind(std::string_view first_bytes, std::uint64_t size);

}  // namespace vireth
