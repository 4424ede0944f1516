/*
 * Checks the machine, the VC++ runtime, the DirectX DLLs and the game files, and turns each
 * finding into a status with details for the card and the log. The architecture check comes first,
 * and its failure keeps the others from running; a stop request is honoured between checks and
 * inside the registry wait. Results are complete in either case, since checks that did not run are
 * filled in as errors. The architecture facts and the registry time limit pass through replaceable
 * seams, which are shared by the whole process.
 */
#include "engine/requirements/system_checks.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "engine/client/client_health.h"
#include "engine/core/logger.h"
#include "engine/core/own_folders.h"
#include "engine/core/seam.h"
#include "engine/core/utf8.h"
#include "engine/requirements/check_events.h"
#include "platform/platform.h"

namespace vireth {

namespace {

constexpr std::string_view SKIPPED_DETAILS = "Skipped - architecture check failed";
constexpr std::string_view VC_MISSING_DETAILS = "VC++ 2015-2022 x64 not found";
constexpr std::string_view GAME_MISSING_DETAILS = "main.exe or Launcher.exe not found";
constexpr std::string_view NOT_RUN_DETAILS = "Stopped before this check ran";
// Caps only the names in the details; the debug log names every absent DLL.
constexpr std::size_t MISSING_DLLS_SHOWN = 5;

using ReadTimeLimit = std::function<std::chrono::milliseconds()>;

// A static inside a function is built on first use, so the seam is ready even if another file's
// start-up code reaches it early.
Seam<ArchitectureProbe>& architecture_seam() {
    static Seam<ArchitectureProbe> seam;
    return seam;
}

Seam<ReadTimeLimit>& read_time_limit_seam() {
    static Seam<ReadTimeLimit> seam;
    return seam;
}

// Read afresh for each registry query and for the time-out message, so a limit changed in between
// would show in the message.
std::chrono::milliseconds effective_registry_read_time_limit() {
    return read_time_limit_seam().call([] { return REGISTRY_READ_TIME_LIMIT; });
}

ArchitectureFacts architecture_facts() {
    // The lambda is the real probe, given to the seam as the one to use when no replacement is
    // set.
    return architecture_seam().call([] {
        return ArchitectureFacts{platform::native_architecture_name(),
                                 platform::pointer_width_bits()};
    });
}

std::string upper_case(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char can hold for non-ASCII bytes.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Expects `machine` already in upper case, as both callers pass it, because the search compares
// exactly. Both conditions must hold: a 32-bit process on a 64-bit machine fails.
bool is_64bit(const ArchitectureFacts& facts, const std::string& machine) {
    const bool machine_64 = std::find(VALID_64BIT_ARCHS.begin(), VALID_64BIT_ARCHS.end(),
                                      machine) != VALID_64BIT_ARCHS.end();
    return machine_64 && facts.pointer_bits == 64;
}

// NO_ANSWER is kept apart from NOT_INSTALLED so that a silent registry is never reported as a
// missing runtime.
enum class ViewAnswer { INSTALLED, NOT_INSTALLED, NO_ANSWER };

// A value of exactly the number 1; the digit 1 stored as text does not count. NO_ANSWER when
// Wine did not answer in time or a stop ended the wait: asking the other view would wait again.
ViewAnswer registry_view_answer(platform::RegistryView view, std::string_view view_name,
                                const StopToken& stop) {
    // The callback lets a stop end the wait before the time limit. It refers to the caller's
    // token, which outlives this call.
    const platform::RegistryReadResult read = platform::read_local_machine_value(
        VC_RUNTIME_KEY, VC_RUNTIME_VALUE, view, effective_registry_read_time_limit(),
        [&stop] { return stop.stop_requested(); });
    if (read.timed_out || read.stopped) {
        get_logger()->warn("{} registry check gave up: {}", view_name, read.error);
        return ViewAnswer::NO_ANSWER;
    }
    // An absent key or value is an ordinary finding, so it goes to the debug log and the caller
    // moves on to the next view.
    if (!read.value) {
        get_logger()->debug("{} registry check failed: {}", view_name, read.error);
        return ViewAnswer::NOT_INSTALLED;
    }
    // Comparing optionals makes a value without a number unequal to 1, so it counts as not
    // installed, as does a stored 0.
    return read.value->number() == std::optional<std::uint64_t>(1) ? ViewAnswer::INSTALLED
                                                                   : ViewAnswer::NOT_INSTALLED;
}

// Whole seconds are cut off, not rounded: 1500 ms reads "1 s". Below one second the milliseconds
// are shown, so 250 ms does not read "0 s".
std::string seconds_text(std::chrono::milliseconds duration) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    return whole > 0 ? std::to_string(whole) + " s" : std::to_string(duration.count()) + " ms";
}

std::filesystem::path system_folder(const std::filesystem::path& root, std::string_view name) {
    // The search ignores case because a Wine prefix can sit on a case-sensitive file system, where
    // the folder may be spelled "system32". When nothing is found the plain path is returned, so
    // the caller still has something to log and look in.
    return platform::find_entry_ignoring_case(root, name).value_or(root / name);
}

// Which Wine plays Windows, for support; asking takes a moment, so it is asked here, on the
// check's thread once the checks have run, rather than at start-up.
void log_wine_version_once(const StopToken& stop) {
    // Shared by all checks in the process. It is set only after a version was obtained, so an
    // empty answer leaves the next run free to ask again.
    static std::atomic<bool> logged{false};
    if (logged.load()) {
        return;
    }
    const std::string version = platform::wine_version([&stop] { return stop.stop_requested(); });
    // Two threads can both get past the first test while the version is being read. The exchange
    // lets just one of them write the line.
    if (!version.empty() && !logged.exchange(true)) {
        get_logger()->info("Wine version: {}", version);
    }
}

}  // namespace

std::string CheckResult::text() const {
    std::string text(display_value(status));
    // Details are optional: without them the text is the bare status, with no trailing colon.
    if (!details.empty()) {
        text += ": " + details;
    }
    return text;
}

bool has_winreg() {
    return platform::registry_available();
}

void set_registry_read_time_limit(std::chrono::milliseconds limit) {
    // Zero or a negative limit clears the replacement by passing an empty function, instead of
    // installing a limit that would end each read at once.
    read_time_limit_seam().replace(limit.count() > 0 ? ReadTimeLimit([limit] { return limit; })
                                                     : ReadTimeLimit());
}

void set_architecture_probe(ArchitectureProbe probe) {
    // Affects is_64bit_os as well as the architecture check, since both take their facts from this
    // seam.
    architecture_seam().replace(std::move(probe));
}

CheckResults run_all_checks(const InstallerSettings& settings,
                            const std::filesystem::path& base_dir, StopToken stop) {
    get_logger()->info("Starting system checks...");
    CheckResults results;
    // Runs outside the probe list because the others depend on its outcome.
    results[Requirement::ARCHITECTURE] = check_architecture(settings.required_arch);
    // Kept as data so that running the checks and filling in the unrun ones walk the same order.
    // The lambdas hold references to this function's parameters, so the array must not outlive the
    // call.
    const std::pair<Requirement, std::function<CheckResult()>> probes[] = {
        {Requirement::VC_RUNTIME, [&stop] { return check_vc_runtime(stop); }},
        {Requirement::DIRECTX, [&settings] { return check_directx(settings.directx_dlls); }},
        {Requirement::GAME_FILES, [&base_dir] { return check_game_files(base_dir); }},
    };
    // The checks not run then: the results are still complete.
    const auto fill_from = [&](std::size_t first, std::string_view details) {
        // Overwrites from `first` to the end and leaves earlier results alone. With a stop seen at
        // index 1, the VC++ result stays and DirectX and the game files become errors.
        for (std::size_t index = first; index < std::size(probes); ++index) {
            results[probes[index].first] = {CheckStatus::ERROR, std::string(details)};
        }
    };
    if (results[Requirement::ARCHITECTURE].status == CheckStatus::ERROR) {
        get_logger()->warn("Architecture check failed - skipping remaining checks");
        fill_from(0, SKIPPED_DETAILS);
        return results;
    }
    for (std::size_t index = 0; index < std::size(probes); ++index) {
        // Tested before each check, not after the last, so a stop that arrives during the game
        // files check still ends with that check's own result.
        if (stop.stop_requested()) {
            get_logger()->info("System checks stopped");
            fill_from(index, NOT_RUN_DETAILS);
            return results;
        }
        results[probes[index].first] = probes[index].second();
    }
    // Only a Wine that has just answered is asked its version: one that hangs would hold the
    // check up for nothing.
    if (results[Requirement::VC_RUNTIME].status != CheckStatus::ERROR) {
        log_wine_version_once(stop);
    }
    get_logger()->info("System checks complete");
    return results;
}

CheckResult check_requirement(Requirement requirement, const InstallerSettings& settings,
                              const std::filesystem::path& base_dir, StopToken stop) {
    // Runs the one check without looking at the architecture first, unlike the full run. The game
    // files case breaks out to the final return, so every path through the function returns a
    // result.
    switch (requirement) {
        case Requirement::ARCHITECTURE:
            return check_architecture(settings.required_arch);
        case Requirement::VC_RUNTIME:
            return check_vc_runtime(std::move(stop));
        case Requirement::DIRECTX:
            return check_directx(settings.directx_dlls);
        case Requirement::GAME_FILES:
            break;
    }
    return check_game_files(base_dir);
}

// The same test as the architecture check, but without log lines or a result to show.
bool is_64bit_os() {
    const ArchitectureFacts facts = architecture_facts();
    return is_64bit(facts, upper_case(facts.machine));
}

CheckResult check_architecture(std::string_view /*required: informational only*/) {
    get_logger()->info("Checking system architecture...");
    const ArchitectureFacts facts = architecture_facts();
    // One upper-case copy serves the comparison, the log and the details, so all three show the
    // same spelling.
    const std::string machine = upper_case(facts.machine);
    get_logger()->info("Machine: {}", machine);
    get_logger()->info("64-bit process: {}", bool_text(facts.pointer_bits == 64));
    if (!is_64bit(facts, machine)) {
        std::string details = "64-bit Windows required (detected: " + machine + ")";
        log_check_result("Architecture", "ERROR", details);
        return {CheckStatus::ERROR, std::move(details)};
    }
    // The machine name is returned as the details because the architecture card has no fixed text
    // for success and shows them instead.
    log_check_result("Architecture", "OK", machine);
    return {CheckStatus::OK, machine};
}

CheckResult check_vc_runtime(StopToken stop) {
    get_logger()->info("Checking VC++ 2015-2022 Redistributable...");
    // Under Wine the reason says what is missing and how to get it; nothing here creates or
    // changes a prefix.
    if (const std::string reason = platform::registry_unavailable_reason(); !reason.empty()) {
        // This is an error and not a missing runtime: with no registry to read, nothing is known
        // about the runtime. The card for VC++ shows the details of an error, so the reason
        // reaches the player.
        const std::string details = "Windows registry not available: " + reason;
        log_check_result("VC++ Runtime", "ERROR", details);
        return {CheckStatus::ERROR, details};
    }
    // Either view is enough. The 32-bit view is asked only when the 64-bit one answered that the
    // runtime is not there.
    for (const auto& [view, name] : {std::pair{platform::RegistryView::BITS_64, "64-bit"},
                                     std::pair{platform::RegistryView::BITS_32, "32-bit"}}) {
        const ViewAnswer answer = registry_view_answer(view, name, stop);
        if (answer == ViewAnswer::INSTALLED) {
            get_logger()->info("VC++ found via {} registry view", name);
            log_check_result("VC++ Runtime", "OK");
            return {CheckStatus::OK, {}};
        }
        // Leaves the loop at once, so a hanging Wine costs one time limit and not two. The answer
        // does not say whether a stop or the time limit ended the wait, so the token is asked
        // again to pick the wording.
        if (answer == ViewAnswer::NO_ANSWER) {
            const std::string details =
                stop.stop_requested()
                    ? std::string("Check stopped")
                    : "Wine did not answer within " +
                          seconds_text(effective_registry_read_time_limit()) +
                          "; its wineserver may hang: end it with wineserver -k (same "
                          "WINEPREFIX) and check again";
            log_check_result("VC++ Runtime", "ERROR", details);
            return {CheckStatus::ERROR, details};
        }
    }
    // Reached only when both views answered and neither held the expected value.
    log_check_result("VC++ Runtime", "MISSING", VC_MISSING_DETAILS);
    return {CheckStatus::MISSING, std::string(VC_MISSING_DETAILS)};
}

// Looks for each configured name in both system folders and collects those found in neither.
// Presence is judged by name alone; no DLL is opened or loaded. An empty list has nothing missing
// and passes.
CheckResult check_directx(const std::vector<std::string>& dll_names) {
    get_logger()->info("Checking DirectX DLLs ({} files)...", dll_names.size());
    const std::filesystem::path root = platform::system_root();
    const std::filesystem::path system32 = system_folder(root, "System32");
    const std::filesystem::path syswow64 = system_folder(root, "SysWOW64");
    get_logger()->debug("System32 path: {}", path_to_utf8(system32));
    get_logger()->debug("SysWOW64 path: {}", path_to_utf8(syswow64));
    // Asked once before the loop, so that a system without this folder is not searched there for
    // every name.
    const bool has_syswow64 = anything_at(syswow64);
    std::vector<std::string> missing;
    for (const std::string& name : dll_names) {
        // A copy in either folder counts, and the second search is skipped when the first finds
        // the name.
        const bool present = platform::find_entry_ignoring_case(system32, name).has_value() ||
                             (has_syswow64 && platform::find_entry_ignoring_case(syswow64, name));
        if (present) {
            get_logger()->debug("Found DLL: {}", name);
        } else {
            missing.push_back(name);
            get_logger()->debug("Missing DLL: {}", name);
        }
    }
    if (!missing.empty()) {
        // The DirectX card shows these details only because they contain its marker "Missing";
        // changing this word would bring back the card's general text.
        std::string details = "Missing: ";
        // With 7 absent DLLs, five are named and " (and 2 more)" follows; with 5 or fewer, all are
        // named and nothing is added.
        const std::size_t shown = std::min(missing.size(), MISSING_DLLS_SHOWN);
        for (std::size_t i = 0; i < shown; ++i) {
            details += (i ? ", " : "") + missing[i];
        }
        if (missing.size() > MISSING_DLLS_SHOWN) {
            details += " (and " + std::to_string(missing.size() - MISSING_DLLS_SHOWN) + " more)";
        }
        log_check_result("DirectX", "MISSING", details);
        return {CheckStatus::MISSING, std::move(details)};
    }
    log_check_result("DirectX", "OK", "All " + std::to_string(dll_names.size()) + " DLLs present");
    return {CheckStatus::OK, {}};
}

CheckResult check_game_files(const std::filesystem::path& base_dir) {
    get_logger()->info("Checking game files in: {}", path_to_utf8(base_dir));
    // The check of the recorded files runs first and its outcome is passed on, so the judging
    // below can also be used with a health result obtained elsewhere.
    return game_files_result(base_dir, check_installed_client(base_dir));
}

// Judges in two steps: a recorded client with faulty files is missing at once, whatever
// executables exist. A client without a record, or a whole one, is then judged by whether a game
// executable can be found. Reading the first faulty file relies on a client that is not whole
// listing at least one.
CheckResult game_files_result(const std::filesystem::path& base_dir, const ClientHealth& health) {
    // An installed client is whole only when every file it placed still is: an executable
    // beside a missing data file fails in the game, not here, otherwise.
    if (health.recorded && !health.whole()) {
        // The card names the first files, so that a player whose antivirus took one sees which.
        std::string details = health.summary() + ": " + health.faulty.front().path;
        // One fault gives just its path, two give both paths, and five give the first path and
        // "and 4 more".
        if (health.faulty.size() == 2) {
            details += ", " + health.faulty[1].path;
        } else if (health.faulty.size() > 2) {
            details += " and " + std::to_string(health.faulty.size() - 1) + " more";
        }
        // A few names tell the support what happened; a whole deleted folder needs no thousand.
        constexpr std::size_t NAMED_FILES = 20;
        // The bound on the size matters as much as the cap, since the list is usually shorter than
        // 20.
        for (std::size_t index = 0; index < health.faulty.size() && index < NAMED_FILES; ++index) {
            const FaultyFile& file = health.faulty[index];
            get_logger()->warn("Game file {}: {}",
                               file.fault == FileFault::MISSING ? "missing" : "damaged", file.path);
        }
        // With 23 faulty files, 20 are named and this line reports the other 3.
        if (health.faulty.size() > NAMED_FILES) {
            get_logger()->warn("... and {} more", health.faulty.size() - NAMED_FILES);
        }
        log_check_result("Game Files", "MISSING", details);
        return {CheckStatus::MISSING, details};
    }
    const GameExecutable game = find_game_executable(base_dir);
    if (game.found()) {
        std::string details = game.name + " found";
        // Only a find this deep has its folder added to the details; nearer ones are reported by
        // name alone.
        if (game.level >= 3) {
            get_logger()->info("Found {} in subdirectory: {}", game.name, game.relative_path);
            details += " in " + game.relative_folder;
        }
        log_check_result("Game Files", "OK", details);
        return {CheckStatus::OK, std::move(details)};
    }
    // A search that failed is told in the log only. The result is still MISSING, with the same
    // details as a search that found nothing.
    if (!game.error.empty()) {
        get_logger()->error("Error searching for game files: {}", game.error);
    }
    log_check_result("Game Files", "MISSING", GAME_MISSING_DETAILS);
    return {CheckStatus::MISSING, std::string(GAME_MISSING_DETAILS)};
}

bool all_checks_passed(const CheckResults& results) {
    // An error fails this just as a missing requirement does, so skipped or stopped checks can
    // never add up to a pass.
    return std::all_of(ALL_REQUIREMENTS.begin(), ALL_REQUIREMENTS.end(),
                       [&results](Requirement requirement) {
                           return results[requirement].status == CheckStatus::OK;
                       });
}

namespace {
// Walks the fixed list of requirements, so the result comes out in checking and installing order.
// It is empty when none has the status.
std::vector<Requirement> requirements_with(const CheckResults& results, CheckStatus status) {
    std::vector<Requirement> found;
    for (const Requirement requirement : ALL_REQUIREMENTS) {
        if (results[requirement].status == status) {
            found.push_back(requirement);
        }
    }
    return found;
}
}  // namespace

std::vector<Requirement> get_missing_checks(const CheckResults& results) {
    // The architecture never appears here for results made by these checks, since that check
    // answers only OK or ERROR.
    return requirements_with(results, CheckStatus::MISSING);
}

std::vector<Requirement> get_error_checks(const CheckResults& results) {
    // Includes checks that were skipped or stopped, because those are filled in with the error
    // status too.
    return requirements_with(results, CheckStatus::ERROR);
}

}  // namespace vireth
