#pragma once
// What the log does to text before it becomes a record. Records carry text from outside (entry
// names from an archive, a server's messages, paths of the game folder, addresses from
// config.json), and the log is read by people and by support's tools line by line: such text
// must never start a line of its own, and a password in an address must never reach the file.

#include <string>
#include <string_view>

namespace vireth {

// Control characters as visible escapes: line feed "\n", carriage return "\r", tab "\t", any
// other C0 or C1 control and DEL as "\xHH" or "\u0085", and the Unicode line and paragraph
// separators as "\u2028" and "\u2029". Everything else, backslashes included (Windows paths are
// full of them), stays as it is.
std::string escape_control_characters(std::string_view text);

// The user information of every address in `text` replaced by "***": "https://user:pass@host/x"
// becomes "https://***@host/x". Addresses without it are left alone.
std::string mask_url_credentials(std::string_view text);

// Both, as every line of a record gets them.
std::string safe_log_text(std::string_view text);

}  // namespace vireth
