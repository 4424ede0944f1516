#pragma once
// How long an archive on the server is, asked with a range request for its first byte, whose
// answer names the whole length (a server without ranges names it in its full answer, which is
// given up on before its body): the window shows the download's size before the player clicks.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/stop_token.h"

namespace vireth {

// A short wait: the answer only decorates a card, and a slow server must not hold anything up.
inline constexpr int ARCHIVE_LENGTH_TIMEOUT_SECONDS = 10;

// The archive's length at `url`, or at the first of its `mirrors` that answers; 0 when none
// said (no answer, an error status, a stop). Tried once at each address. Never throws.
std::uint64_t ask_archive_length(const std::string& url, StopToken stop = {},
                                 int timeout_seconds = ARCHIVE_LENGTH_TIMEOUT_SECONDS,
                                 const std::vector<std::string>& mirrors = {});

}  // namespace vireth
