#pragma once
// The text of the small records that name a running process of the installer's in the game
// folder (a window that is open, a runtime's installer that runs): "key value" lines, the
// process's id and the system's start time of it first, so that a record left by a copy that
// crashed never names a later process given the same id.
//
//   process 4242
//   started 133512345678901234
//   batch C:\Games\Vireth\vcredist\install_vcredist.bat

#include <map>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace vireth {

// The process's two lines, followed by `more` (whole lines of further keys, or nothing).
std::string process_record_text(const platform::ProcessIdentity& process,
                                const std::string& more = {});

// Every "key value" line of `text` (a line ending in CR LF too); a line without a blank is
// skipped, and a later line of a key wins.
std::map<std::string, std::string> record_fields(const std::string& text);

// The process the fields name; nothing when either line is missing or holds no whole number.
std::optional<platform::ProcessIdentity> recorded_process(
    const std::map<std::string, std::string>& fields);

}  // namespace vireth
