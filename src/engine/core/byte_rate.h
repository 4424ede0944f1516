#pragma once
// A download rate as a player or a script writes it: bytes a second, as a whole number ("65536")
// or with a unit of 1024 ("512K") or of 1024 * 1024 ("2M"). config.json's download_rate_limit and
// vireth-engine's --limit-rate read it alike.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vireth {

// The bytes a second `text` names: digits, optionally followed by K or M (either case), without
// blanks or signs. Nothing for anything else, and for a rate too large to hold.
std::optional<std::int64_t> parse_byte_rate(std::string_view text);

// "512.0 KB/s", "2.0 MB/s", "900 bytes/s": a rate as the log writes sizes.
std::string format_byte_rate(std::int64_t bytes_per_second);

}  // namespace vireth
