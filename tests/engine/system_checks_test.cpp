#include "engine/system_checks.h"
