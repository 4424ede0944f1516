#pragma once
// The requirements wing as the rest of the installer sees it. The four requirements: their table,
// their checks, the one entry that installs any of them, the client's remedy, the start's update
// question and the support records. Everything else in this folder is the wing's own business; the
// wings above, the window and the tools include only what is gathered here.

#include "engine/requirements/client_remedy.h"
#include "engine/requirements/requirement_install.h"
#include "engine/requirements/requirements.h"
#include "engine/requirements/support_records.h"
#include "engine/requirements/system_checks.h"
#include "engine/requirements/unattended_install.h"
#include "engine/requirements/update_question.h"
