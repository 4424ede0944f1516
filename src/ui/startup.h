#pragma once
// Start-up support shared by main and its tests: process preparation, the start-up message
// boxes, and the handler that every uncaught failure ends in.

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/config_loader.h"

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

inline constexpr const char* ENVIRONMENT_DEFAULTS[][2] = {
    {"QT_AUTO_SCREEN_SCALE_FACTOR", "1"},
    {"QT_ENABLE_HIGHDPI_SCALING", "1"},
    {"QT_QUICK_BACKEND", "software"},
    {"LIBGL_ALWAYS_SOFTWARE", "1"},
};

// Runs before anything of the toolkit exists: DPI awareness, then the four variables.
void prepare_process();

// Keeps the process's argument list alive for an application object created late.
void remember_arguments(int argc, char** argv);
int& remembered_argc();
char** remembered_argv();

// Shows a critical message box without parent. Tests replace the presenter; without one, the
// box is skipped when no graphical session can be opened, since the toolkit would abort.
using StartupBoxPresenter = std::function<void(const std::string& title, const std::string& text)>;
void set_startup_box_presenter(StartupBoxPresenter presenter);
void show_startup_box(const std::string& title, const std::string& text);

// Ends every failure that nothing else caught: a CRITICAL record with the trace, a "Fatal Error"
// box on the interface thread, the report on standard error. The process goes on.
void handle_uncaught_exception(std::exception_ptr failure);

// The banner's line naming the runtime environment.
std::string runtime_version_text();

// The five summary lines written after the configuration load.
std::vector<std::string> configuration_summary(const ConfigMap& config);

// Throws MissingComponentError when a run-time component the installer needs is unusable,
// the display included: without one the toolkit would abort the process when the application
// object is created, with nothing in the log.
void verify_runtime_components();

}  // namespace vireth
