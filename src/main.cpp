// Entry point: prepares the process, opens the log, loads the configuration and runs the
// installer inside one guarded region whose outcome becomes the exit code.

#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "engine/core/config_loader.h"
#include "engine/core/game_folder_lock.h"
#include "engine/core/installer_settings.h"
#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "engine/requirements/requirements_public.h"
#include "engine/runtime/runtime_public.h"
#include "platform/platform.h"
#include "ui/admin_gate.h"
#include "ui/application_start.h"
#include "ui/fatal_error.h"
#include "ui/process_setup.h"
#include "ui/second_start.h"
#include "ui/startup_checks.h"

namespace {

constexpr const char* MISSING_COMPONENT_ADVICE =
    "Please make sure that the Qt 6 libraries and the libcurl HTTP client library (with TLS "
    "support) are installed.";

void write_banner(vireth::Logger& logger, const std::filesystem::path& base_dir) {
    logger.info(vireth::RULE_LINE);
    logger.info("Vireth Installer Application Starting");
    logger.info("Base directory: {}", vireth::path_to_utf8(base_dir));
    logger.info("{}", vireth::runtime_version_text());
    logger.info(vireth::RULE_LINE);
}

int report_start_failure(const std::string& title, const std::string& message,
                         const char* log_label) {
    std::cout << message << std::endl;
    vireth::log_with_trace(vireth::LogLevel::ERROR, log_label, std::current_exception());
    try {
        vireth::show_startup_box(title, message);
    } catch (...) {
        // The message is already on standard output and in the log.
    }
    return 1;
}

int run_guarded(const std::filesystem::path& base_dir,
                const std::shared_ptr<vireth::Logger>& logger) {
    try {
        // Read once here and handed to everything after.
        const vireth::LoadedConfig loaded = vireth::load_config_reporting(base_dir);
        const vireth::ConfigMap& config = loaded.config;
        const vireth::InstallerSettings settings = vireth::read_settings(config);
        if (!loaded.file_problem.empty()) {
            logger->error("{}", loaded.file_problem);
        }
        for (const std::string& line :
             vireth::configuration_summary(config, loaded.file_problem.empty())) {
            logger->info("{}", line);
        }
        for (const std::string& line : settings.warnings) {
            logger->warn("{}", line);
        }
        vireth::verify_runtime_components();
        if (!vireth::check_admin_privileges(config, *logger)) {
            logger->info("Exiting due to admin check");
            return 0;
        }
        // Held until the window has closed and cleaned up, so a second copy never touches what
        // this one is doing.
        const vireth::GameFolderLock lock(base_dir);
        if (lock.held_elsewhere()) {
            return vireth::answer_second_start(base_dir);
        }
        if (lock.refused()) {
            vireth::show_startup_box("Vireth Installer", lock.refusal_message());
            return 1;
        }
        for (const std::string& line : vireth::support_records(base_dir, settings)) {
            logger->info("{}", line);
        }
        if (lock.previous_run_ended_abnormally()) {
            logger->warn("The previous run ended without closing");
        }
        // Before anything looks at the game folder, so that the checks see a whole client.
        vireth::cleanup::recover_interrupted_placement(base_dir);
        // What a run that ended without closing left behind goes now, not at this run's close;
        // an installer of that run still running keeps its folder.
        if (vireth::cleanup::has_temp_files(base_dir, settings)) {
            logger->info("Removing what an earlier run left behind");
            vireth::cleanup::full_cleanup(base_dir, settings, std::chrono::milliseconds{0});
        }
        return vireth::run_application_start(base_dir, config);
    } catch (const vireth::MissingComponentError& missing) {
        const std::string advice =
            missing.advice().empty() ? MISSING_COMPONENT_ADVICE : missing.advice();
        return report_start_failure(
            "Import Error",
            std::string("Missing required module: ") + missing.what() + "\n\n" + advice,
            "Import error");
    } catch (const std::exception& failure) {
        return report_start_failure("Fatal Error", std::string("Fatal error: ") + failure.what(),
                                    "Fatal error in main");
    } catch (...) {
        return report_start_failure("Fatal Error", "Fatal error: unknown failure",
                                    "Fatal error in main");
    }
}

}  // namespace

int main(int argc, char** argv) {
    vireth::prepare_process();
    vireth::remember_arguments(argc, argv);
    try {
        const std::filesystem::path base_dir = vireth::get_base_dir();
        // A game folder the player cannot write still gets a log, in a folder of the player's.
        const auto logger = vireth::setup_logging(base_dir, vireth::platform::user_state_folder());
        std::set_terminate([] {
            vireth::handle_uncaught_exception(std::current_exception());
            std::abort();
        });
        write_banner(*logger, base_dir);
        return run_guarded(base_dir, logger);
    } catch (...) {
        vireth::handle_uncaught_exception(std::current_exception());
        return 1;
    }
}
