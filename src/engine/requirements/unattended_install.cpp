/*
 * Checks the requirements, tries to install those not met and checks again, telling its progress
 * line by line to the log and the caller. Unless the first check finds everything in place, the
 * second alone decides success; what the install steps returned only picks the wording of the last
 * line. Those steps report through callbacks, which thin out frequent updates by comparing them
 * with the last one told.
 */
#include "engine/requirements/unattended_install.h"

#include <fmt/format.h>

#include <string>

#include "engine/core/logger.h"
#include "engine/requirements/requirement_install.h"
#include "engine/requirements/system_checks.h"
#include "engine/transfer/download_rate.h"
#include "engine/transfer/retry_policy.h"

namespace vireth {

namespace {

// Makes a count-down comparable: "Waiting 12 s" and "Waiting 9 s" both become "Waiting  s" and so
// count as one wait.
std::string without_digits(std::string text) {
    std::erase_if(text, [](char c) { return c >= '0' && c <= '9'; });
    return text;
}

// "Missing: d3dx9_43.dll" rather than "Missing: Missing: d3dx9_43.dll", where the details
// already begin with the status.
std::string result_text(const CheckResult& result) {
    const std::string_view status = display_value(result.status);
    if (result.details.starts_with(status)) {
        return result.details;
    }
    return result.text();
}

// Keeps references to the folder, settings and callback, so it must not outlive them;
// install_unattended uses it as a temporary within one call.
class UnattendedRun {
public:
    UnattendedRun(const std::filesystem::path& base_dir, const InstallerSettings& settings,
                  const UnattendedLine& say, StopToken stop)
        : _base_dir(base_dir), _settings(settings), _say(say), _stop(std::move(stop)) {}

    bool run() {
        const CheckResults found = check_all("Checking this computer");
        if (all_checks_passed(found)) {
            tell("Everything is in place: the game is ready to play");
            return true;
        }
        bool failed = false;
        for (const Requirement requirement : installable_requirements()) {
            // Whatever is not OK gets its install step, an ERROR as well as a MISSING.
            if (found[requirement].status == CheckStatus::OK) {
                continue;
            }
            // The second check still runs after a stop; the checks it then skips come back as
            // ERROR and are listed as not checked.
            if (_stop.stop_requested()) {
                break;
            }
            // install() stands first so that it runs even after an earlier failure; with failed on
            // the left, || would skip the remaining steps.
            failed = !install(requirement) || failed;
        }
        const CheckResults after = check_all("Checking again");
        if (all_checks_passed(after)) {
            tell("Setup complete: the game is ready to play");
            return true;
        }
        for (const Requirement requirement : get_missing_checks(after)) {
            tell(fmt::format("Still missing: {}", requirement_info(requirement).card_title));
        }
        for (const Requirement requirement : get_error_checks(after)) {
            tell(fmt::format("Could not be checked: {}", requirement_info(requirement).card_title));
        }
        tell(failed ? "Setup failed: the log says why" : "Setup incomplete");
        return false;
    }

private:
    CheckResults check_all(const char* heading) {
        tell(heading);
        const CheckResults results = run_all_checks(_settings, _base_dir, _stop);
        for (const Requirement requirement : ALL_REQUIREMENTS) {
            tell(fmt::format("  {}: {}", requirement_info(requirement).card_title,
                             result_text(results[requirement])));
        }
        return results;
    }

    // Dereferences the requirement's install step unchecked, so call it only for requirements that
    // have one.
    bool install(Requirement requirement) {
        const RequirementInstall& step = *requirement_info(requirement).install;
        tell(step.status_text);
        InstallReport report;
        report.stage_begins = [this, &step](InstallStage, const std::string& text) {
            // Each stage counts from 0 % again; otherwise a second download would stay silent
            // until it passed the first one's last tenth.
            _tenth = -1;
            if (!text.empty() && text != step.status_text) {
                tell("  " + text);
            }
        };
        report.progress = [this](std::int64_t current, std::int64_t total) {
            if (total <= 0) {
                return;
            }
            // Multiplied before dividing, as current / total in whole numbers is 0 until the end:
            // 37 of 120 gives 370 / 120 = 3, told as "30 %" unless 3 was already reached.
            const int tenth = static_cast<int>(current * 10 / total);
            if (tenth > _tenth) {
                _tenth = tenth;
                tell(fmt::format("  {} %", tenth * 10));
            }
        };
        report.status = [this](const std::string& text) {
            // Waits are worth a line, once each, not once a second as their count-down; the
            // running installer's clock is not.
            const bool wait = is_retry_status(text) || text.starts_with("Waiting");
            if (wait && without_digits(text) != _last_wait) {
                _last_wait = without_digits(text);
                tell("  " + text);
            }
        };
        const Outcome outcome =
            install_requirement(requirement, _base_dir, _settings, report, _stop);
        if (outcome.success) {
            tell(fmt::format("  {}: done", requirement_info(requirement).card_title));
            return true;
        }
        tell(fmt::format("  {}{}", step.failure_prefix, outcome.error));
        if (!outcome.reason.empty()) {
            tell("  Why: " + outcome.reason);
        }
        return false;
    }

    // The callback may be empty, and calling an empty std::function throws; the log gets the line
    // either way.
    void tell(const std::string& line) {
        get_logger()->info("Unattended: {}", line);
        if (_say) {
            _say(line);
        }
    }

    const std::filesystem::path& _base_dir;
    const InstallerSettings& _settings;
    const UnattendedLine& _say;
    StopToken _stop;
    int _tenth = -1;
    std::string _last_wait;
};

}  // namespace

bool install_unattended(const std::filesystem::path& base_dir, const InstallerSettings& settings,
                        const UnattendedLine& say, StopToken stop) {
    // As the window does: every download of the run keeps to the configured rate together.
    set_download_rate_limit(settings.download_rate_limit);
    return UnattendedRun(base_dir, settings, say, std::move(stop)).run();
}

}  // namespace vireth
