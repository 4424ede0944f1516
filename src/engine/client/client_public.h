#pragma once
// The client wing as the rest of the installer sees it. The game client: its record, its install,
// its quick and full checks, the one flow that repairs and updates it, its move into the game
// folder and its executable. Everything else in this folder is the wing's own business; the wings
// above, the window and the tools include only what is gathered here.

#include "engine/client/client_change.h"
#include "engine/client/client_files.h"
#include "engine/client/client_health.h"
#include "engine/client/client_placement.h"
#include "engine/client/client_record.h"
#include "engine/client/client_setup.h"
#include "engine/client/client_update.h"
#include "engine/client/client_verify.h"
#include "engine/client/game_executable.h"
