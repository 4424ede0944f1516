#pragma once
// Reads the values of one key out of the text that `reg export` writes (the format of
// REGEDIT4/5 files). Wine's `reg query` prints a REG_QWORD's data as "(null)", while its export
// writes every type faithfully, so the Wine-backed registry reads through an export.

#include <cstdint>
#include <map>
#include <string>

#include "platform/platform.h"

namespace vireth::platform::reg_export {

// Value name (as UTF-8, empty for the default value) -> value. Names are keyed in lower case,
// since the registry compares them without regard to case.
using KeyValues = std::map<std::string, RegistryValue>;

// The values of the first key in `file_bytes`, a UTF-16LE file with byte-order mark (or
// UTF-8/ASCII text). Subkeys that follow it are ignored. Throws std::runtime_error on text
// that is not in that format.
KeyValues parse_first_key(const std::string& file_bytes);

}  // namespace vireth::platform::reg_export
