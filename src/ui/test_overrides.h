#pragma once
// The developer overrides: which installable requirements are forced to count as missing, and
// the rule by which the window's effective results follow from the real ones.

#include <string>
#include <utility>
#include <vector>

#include "engine/requirements/requirements_public.h"

namespace vireth {

// How the window treats one installable requirement while developer overrides are active.
enum class OverrideMode {
    AUTO = 0,           // the real check result
    FORCE_MISSING = 1,  // missing whenever the real status is OK
};

// Requirement -> mode, for the installable requirements in install order.
using OverrideMap = std::vector<std::pair<Requirement, OverrideMode>>;

// The details a forced entry carries in place of the check's own.
inline constexpr const char* OVERRIDE_DETAILS = "Test override: treating as missing";

// The results the session acts on: each entry that is OK and forced missing becomes MISSING
// with OVERRIDE_DETAILS; every other entry stays as checked.
CheckResults apply_overrides(const CheckResults& results, const OverrideMap& overrides);

}  // namespace vireth
