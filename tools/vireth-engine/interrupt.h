#pragma once
// Ctrl-C (SIGINT) as a stop request for the engine's long operations, so that an interrupted
// download, extraction or install ends within a second and leaves nothing half-written.

#include "engine/core/stop_token.h"

namespace vireth::tool {

// Installs the handler on first use; the token is stopped once SIGINT arrives.
StopToken stop_on_interrupt();

// Whether SIGINT has arrived. A stopped download removes its own temporary, but the steps after
// it leave their archives and folders for the cleanup, as the window's close runs one; a command
// that was interrupted clears up itself.
bool interrupted();

}  // namespace vireth::tool
