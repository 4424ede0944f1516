#include "ui/test_overrides.h"

#include <algorithm>

namespace vireth {

namespace {

bool forced_missing(const OverrideMap& overrides, Requirement requirement) {
    return std::any_of(overrides.begin(), overrides.end(), [requirement](const auto& entry) {
        return entry.first == requirement && entry.second == OverrideMode::FORCE_MISSING;
    });
}

}  // namespace

CheckResults apply_overrides(const CheckResults& results, const OverrideMap& overrides) {
    CheckResults effective = results;
    for (const Requirement requirement : ALL_REQUIREMENTS) {
        // Only a requirement that is met can be forced: a real failure is never hidden.
        if (results[requirement].status == CheckStatus::OK &&
            forced_missing(overrides, requirement)) {
            effective[requirement] = {CheckStatus::MISSING, OVERRIDE_DETAILS};
        }
    }
    return effective;
}

}  // namespace vireth
