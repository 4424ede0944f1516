#pragma once
// Entry names without the language-encoding flag are in code page 437, the character set of
// the DOS machines the ZIP format began on.

#include <string>
#include <string_view>

namespace vireth {

// The name as UTF-8. Bytes below 0x80 are ASCII, control characters included, as Windows'
// own conversion of code page 437 has them.
std::string code_page_437_to_utf8(std::string_view name);

}  // namespace vireth
