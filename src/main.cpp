// Entry point: prepares the process, opens the log, loads the configuration and runs the
// installer inside one guarded region whose outcome becomes the exit code.

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/config_keys.h"
#include "engine/core/config_loader.h"
#include "engine/core/game_folder_lock.h"
#include "engine/core/installer_arguments.h"
#include "engine/core/installer_settings.h"
#include "engine/core/logger.h"
#include "engine/core/privileges.h"
#include "engine/core/utf8.h"
#include "engine/requirements/requirements_public.h"
#include "engine/runtime/runtime_public.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/session.h"
#include "ui/admin_gate.h"
#include "ui/application_start.h"
#include "ui/fatal_error.h"
#include "ui/process_setup.h"
#include "ui/second_start.h"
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
                         const char* log_label, bool unattended) {
    std::cout << message << std::endl;
    vireth::log_with_trace(vireth::LogLevel::ERROR, log_label, std::current_exception());
    if (unattended) {
        return vireth::exit_codes::STEP_FAILED;
    }
    try {
        vireth::show_startup_box(title, message);
    } catch (...) {
        // The message is already on standard output and in the log.
    }
    return 1;
}

// What both ways of running do before the work: the rights and the game folder's lock, whose
// refusal ends the run with its exit code (nothing: go on), then the support records and what an
// earlier run left behind.
struct Preparation {
    std::unique_ptr<vireth::GameFolderLock> lock;
    std::optional<int> exit_code;
};

Preparation prepare_game_folder(const std::filesystem::path& base_dir,
                                const vireth::InstallerSettings& settings, vireth::Logger& logger,
                                bool unattended) {
    Preparation preparation;
    // Held until the window has closed and cleaned up, so a second copy never touches what
    // this one is doing.
    preparation.lock = std::make_unique<vireth::GameFolderLock>(base_dir);
    const vireth::GameFolderLock& lock = *preparation.lock;
    if (lock.held_elsewhere()) {
        if (unattended) {
            logger.info("{}", vireth::ALREADY_RUNNING_MESSAGE);
            std::cerr << vireth::ALREADY_RUNNING_MESSAGE << std::endl;
            preparation.exit_code = vireth::exit_codes::ALREADY_RUNNING;
        } else {
            // The running copy's window comes forward instead, where it answers.
            preparation.exit_code = vireth::answer_second_start(base_dir);
        }
        return preparation;
    }
    if (lock.refused()) {
        logger.error("{}", lock.refusal_message());
        if (unattended) {
            std::cerr << lock.refusal_message() << std::endl;
        } else {
            vireth::show_startup_box("Vireth Installer", lock.refusal_message());
        }
        preparation.exit_code = vireth::exit_codes::STEP_FAILED;
        return preparation;
    }
    for (const std::string& line : vireth::support_records(base_dir, settings)) {
        logger.info("{}", line);
    }
    if (lock.previous_run_ended_abnormally()) {
        logger.warn("The previous run ended without closing");
    }
    // Before anything looks at the game folder, so that the checks see a whole client.
    vireth::cleanup::recover_interrupted_placement(base_dir);
    // What a run that ended without closing left behind goes now, not at this run's close;
    // an installer of that run still running keeps its folder.
    if (vireth::cleanup::has_temp_files(base_dir, settings)) {
        logger.info("Removing what an earlier run left behind");
        vireth::cleanup::full_cleanup(base_dir, settings, std::chrono::milliseconds{0});
    }
    return preparation;
}

// The deployment run: no window, no box, no question; progress on standard output, the outcome
// in the exit code.
int run_unattended(const std::filesystem::path& base_dir, vireth::InstallerSettings settings,
                   const vireth::InstallerArguments& arguments, vireth::Logger& logger) {
    logger.info("Running unattended");
    if (!arguments.source_folder.empty()) {
        settings.source_folder = std::filesystem::absolute(arguments.source_folder);
    }
    if (settings.require_admin) {
        const vireth::AdminRights rights = vireth::ask_admin_rights();
        if (!rights.is_admin) {
            const std::string message =
                "Administrator rights are needed: run the installer elevated, or set "
                "require_admin to false in config.json" +
                (rights.remedy.empty() ? std::string() : " (" + rights.remedy + ")");
            logger.error("{}", message);
            std::cerr << message << std::endl;
            return vireth::exit_codes::NEEDS_ADMIN;
        }
    }
    Preparation preparation = prepare_game_folder(base_dir, settings, logger, true);
    if (preparation.exit_code) {
        return *preparation.exit_code;
    }
    const bool ready = vireth::install_unattended(
        base_dir, settings, [](const std::string& line) { std::cout << line << std::endl; });
    std::cout << "Log: " << vireth::path_to_utf8(vireth::log_file_path()) << std::endl;
    return ready ? vireth::exit_codes::READY : vireth::exit_codes::STEP_FAILED;
}

int run_guarded(const std::filesystem::path& base_dir,
                const std::shared_ptr<vireth::Logger>& logger,
                const vireth::InstallerArguments& arguments) {
    try {
        // Read once here and handed to everything after.
        const vireth::LoadedConfig loaded = vireth::load_config_reporting(base_dir);
        const vireth::ConfigMap& config = loaded.config;
        vireth::InstallerSettings settings = vireth::read_settings(config);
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
        // The unattended run shows nothing, so it needs no display.
        vireth::verify_runtime_components(!arguments.unattended);
        if (arguments.unattended) {
            if (!loaded.file_problem.empty()) {
                std::cerr << loaded.file_problem << std::endl;
            }
            return run_unattended(base_dir, std::move(settings), arguments, *logger);
        }
        if (!vireth::check_admin_privileges(config, *logger)) {
            logger->info("Exiting due to admin check");
            return 0;
        }
        Preparation preparation = prepare_game_folder(base_dir, settings, *logger, false);
        if (preparation.exit_code) {
            return *preparation.exit_code;
        }
        vireth::ConfigMap window_config = config;
        if (!arguments.source_folder.empty()) {
            window_config[vireth::config_keys::SOURCE_FOLDER] =
                vireth::path_to_utf8(std::filesystem::absolute(arguments.source_folder));
        }
        return vireth::run_application_start(base_dir, window_config);
    } catch (const vireth::MissingComponentError& missing) {
        const std::string advice =
            missing.advice().empty() ? MISSING_COMPONENT_ADVICE : missing.advice();
        return report_start_failure(
            "Import Error",
            std::string("Missing required module: ") + missing.what() + "\n\n" + advice,
            "Import error", arguments.unattended);
    } catch (const std::exception& failure) {
        return report_start_failure("Fatal Error", std::string("Fatal error: ") + failure.what(),
                                    "Fatal error in main", arguments.unattended);
    } catch (...) {
        return report_start_failure("Fatal Error", "Fatal error: unknown failure",
                                    "Fatal error in main", arguments.unattended);
    }
}

}  // namespace

int main(int argc, char** argv) {
    vireth::prepare_process();
    vireth::remember_arguments(argc, argv);
    std::vector<std::string> words = vireth::platform::process_arguments();
    words.erase(words.begin(), words.begin() + std::min<std::size_t>(1, words.size()));
    const vireth::InstallerArguments arguments = vireth::parse_installer_arguments(words);
    if (arguments.unattended || arguments.help || !arguments.error.empty()) {
        vireth::platform::use_parent_console();
    }
    if (arguments.help) {
        std::cout << vireth::installer_usage_text() << std::flush;
        return vireth::exit_codes::READY;
    }
    if (!arguments.error.empty()) {
        std::cerr << "vireth-installer: " << arguments.error << "\n\n"
                  << vireth::installer_usage_text() << std::flush;
        return vireth::exit_codes::USAGE;
    }
    try {
        const std::filesystem::path base_dir = vireth::get_base_dir();
        // A game folder the player cannot write still gets a log, in a folder of the player's.
        const auto logger = vireth::setup_logging(base_dir, vireth::platform::user_state_folder(),
                                                  arguments.log_file);
        std::set_terminate([] {
            vireth::handle_uncaught_exception(std::current_exception());
            std::abort();
        });
        write_banner(*logger, base_dir);
        return run_guarded(base_dir, logger, arguments);
    } catch (...) {
        vireth::handle_uncaught_exception(std::current_exception());
        return 1;
    }
}
