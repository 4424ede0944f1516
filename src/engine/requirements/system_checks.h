#pragma once
// The four requirements of the game (64-bit Windows and process, the VC++ 2015-2022 x64
// runtime, the DirectX 9 DLLs, the game files), probed afresh on every run. Nothing here
// changes the machine.

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/client/client_files.h"
#include "engine/client/client_health.h"
#include "engine/client/game_executable.h"
#include "engine/core/check_status.h"
#include "engine/core/installer_settings.h"
#include "engine/core/stop_token.h"
#include "engine/requirements/requirements.h"

namespace vireth {

struct CheckResult {
    CheckStatus status = CheckStatus::WAITING;
    std::string details;

    // "{display value}: {details}", or the display value alone without details.
    std::string text() const;

    bool operator==(const CheckResult&) const = default;
};

// One result for each requirement, indexed by it; WAITING until its check has run.
class CheckResults {
public:
    CheckResult& operator[](Requirement requirement) { return _results[index_of(requirement)]; }
    const CheckResult& operator[](Requirement requirement) const {
        return _results[index_of(requirement)];
    }

    bool operator==(const CheckResults&) const = default;

private:
    std::array<CheckResult, REQUIREMENT_COUNT> _results;
};

inline constexpr std::array<std::string_view, 3> VALID_64BIT_ARCHS = {"AMD64", "ARM64", "X86_64"};
inline constexpr std::string_view VC_RUNTIME_KEY =
    "SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64";
inline constexpr std::string_view VC_RUNTIME_VALUE = "Installed";

// Whether the Windows registry can be used at all. On Windows always; on Linux only while Wine
// and its prefix are there, so it is asked each time rather than fixed at start.
bool has_winreg();

// How long one registry read may wait for Wine before the check gives up on it. The first Wine
// call of a session starts wineserver (2-3.5 s), and a prefix made by an older Wine is updated
// first, which can take tens of seconds; an unresponsive wineserver would wait for ever.
inline constexpr std::chrono::milliseconds REGISTRY_READ_TIME_LIMIT = std::chrono::seconds(60);

// Replaces that limit (tests play an unresponsive Wine); zero restores it.
void set_registry_read_time_limit(std::chrono::milliseconds limit);

// What the architecture check learns about the machine and this process.
struct ArchitectureFacts {
    std::string machine;   // Windows' name for the native architecture, e.g. "AMD64"
    int pointer_bits = 0;  // 64 in a 64-bit process
};
using ArchitectureProbe = std::function<ArchitectureFacts()>;

// Replaces the platform's answer (tests use it to play a 32-bit machine or process); an empty
// probe restores the platform's.
void set_architecture_probe(ArchitectureProbe probe);

// A stop is honoured between the checks and while Wine is asked: the checks not run then are
// ERROR "Stopped before this check ran", and the map is still complete.
CheckResults run_all_checks(const InstallerSettings& settings,
                            const std::filesystem::path& base_dir, StopToken stop = {});

// One requirement checked alone, as run_all_checks checks it: for a card to tell the truth
// right after its step.
CheckResult check_requirement(Requirement requirement, const InstallerSettings& settings,
                              const std::filesystem::path& base_dir, StopToken stop = {});
bool is_64bit_os();
CheckResult check_architecture(std::string_view required = "x64");
CheckResult check_vc_runtime(StopToken stop = {});
CheckResult check_directx(const std::vector<std::string>& dll_names);
CheckResult check_game_files(const std::filesystem::path& base_dir);
// The game-files result by `health`, a check of the recorded client's files (the quick one, or
// the full one that reads every file): its missing or damaged files, else the game's executable
// as check_game_files looks for it.
CheckResult game_files_result(const std::filesystem::path& base_dir, const ClientHealth& health);

bool all_checks_passed(const CheckResults& results);
std::vector<Requirement> get_missing_checks(const CheckResults& results);
std::vector<Requirement> get_error_checks(const CheckResults& results);

}  // namespace vireth
