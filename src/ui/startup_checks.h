#pragma once
// What start-up reports and verifies before the window: the banner's runtime line, the
// configuration summary, and the run-time components the installer cannot work without.

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/config_loader.h"

namespace vireth {

// A component the installer loads at run time and cannot work without (an HTTP client without
// TLS, a toolkit plugin, a display to show the window on) is missing. Start-up reports it in its
// own words, with advice on how to get it when that is not the general one (install the
// libraries).
class MissingComponentError : public std::runtime_error {
public:
    explicit MissingComponentError(const std::string& detail, std::string advice = {})
        : std::runtime_error(detail), _advice(std::move(advice)) {}

    const std::string& advice() const { return _advice; }

private:
    std::string _advice;
};

// The banner's line naming the runtime environment.
std::string runtime_version_text();

// The five summary lines written after the configuration load; the first says whether
// config.json was used (`file_used`) or the defaults stand in for a file that could not be.
std::vector<std::string> configuration_summary(const ConfigMap& config, bool file_used = true);

// Throws MissingComponentError when a run-time component the installer needs is unusable,
// the display included for a run that shows the `window`: without one the toolkit would abort
// the process when the application object is created, with nothing in the log.
void verify_runtime_components(bool window = true);

}  // namespace vireth
