#pragma once
// Cancellation for long engine operations. The window keeps a std::stop_source per worker and
// requests a stop when it closes; an operation looks at the token where its work naturally
// pauses (between pieces of a download, between archive entries, while waiting for a child
// process). A default-constructed token can never be stopped.

#include <stop_token>

namespace vireth {

using StopToken = std::stop_token;
using StopSource = std::stop_source;

}  // namespace vireth
