#pragma once
// Check results maps as tests hand them to the window and the workers.

#include <initializer_list>
#include <utility>

#include "engine/system_checks.h"

namespace vireth::test_support {

// The four results in their order, each with the details a real check gives for its status.
inline CheckResults four_results(CheckStatus architecture, CheckStatus vcruntime,
                                 CheckStatus directx, CheckStatus game_files) {
    const auto details = [](CheckStatus status, const char* ok, const char* otherwise) {
        return status == CheckStatus::OK ? ok : otherwise;
    };
    return {
        {"architecture", {architecture, details(architecture, "AMD64", "X86")}},
        {"vcruntime", {vcruntime, details(vcruntime, "", "Not installed")}},
        {"directx", {directx, details(directx, "", "Missing: d3dx9_43.dll")}},
        {"game_files", {game_files, details(game_files, "Found: main.exe", "")}},
    };
}

// Only the named entries, without details: what an install button hands its worker.
inline CheckResults results_for(
    std::initializer_list<std::pair<const char*, CheckStatus>> entries) {
    CheckResults results;
    for (const auto& [key, status] : entries) {
        results.emplace_back(key, CheckResult{status, {}});
    }
    return results;
}

}  // namespace vireth::test_support
