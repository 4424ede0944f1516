#pragma once
// Check results as tests hand them to the install session.

#include "engine/requirements/system_checks.h"

namespace vireth::test_support {

// The four results, each with the details a real check gives for its status.
inline CheckResults four_results(CheckStatus architecture, CheckStatus vcruntime,
                                 CheckStatus directx, CheckStatus game_files) {
    const auto details = [](CheckStatus status, const char* ok, const char* otherwise) {
        return status == CheckStatus::OK ? ok : otherwise;
    };
    CheckResults results;
    results[Requirement::ARCHITECTURE] = {architecture, details(architecture, "AMD64", "X86")};
    results[Requirement::VC_RUNTIME] = {vcruntime, details(vcruntime, "", "Not installed")};
    results[Requirement::DIRECTX] = {directx, details(directx, "", "Missing: d3dx9_43.dll")};
    results[Requirement::GAME_FILES] = {game_files, details(game_files, "Found: main.exe", "")};
    return results;
}

}  // namespace vireth::test_support
