#include "ui/test_overrides.h"

#include <algorithm>

namespace vireth {

namespace {

bool forced_missing(const OverrideMap& overrides, const std::string& key) {
    return std::any_of(overrides.begin(), overrides.end(), [&key](const auto& entry) {
        return entry.first == key && entry.second == OverrideMode::FORCE_MISSING;
    });
}

}  // namespace

CheckResults apply_overrides(const CheckResults& results, const OverrideMap& overrides) {
    CheckResults effective;
    effective.reserve(results.size());
    for (const auto& [key, result] : results) {
        // Only a requirement that is met can be forced: a real failure is never hidden.
        if (result.status == CheckStatus::OK && forced_missing(overrides, key)) {
            effective.emplace_back(key, CheckResult{CheckStatus::MISSING, OVERRIDE_DETAILS});
        } else {
            effective.emplace_back(key, result);
        }
    }
    return effective;
}

}  // namespace vireth
