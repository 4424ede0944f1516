#include "ui/auto_install_worker.h"

#include "engine/cleanup.h"
#include "engine/client_setup.h"
#include "engine/downloader.h"
#include "engine/installer_runner.h"
#include "engine/logger.h"
#include "engine/utf8.h"
#include "ui/fatal_error.h"

namespace vireth {

namespace {

struct Step {
    const char* key;
    const char* status_text;
    const char* log_line;
    const char* failure_prefix;
    Outcome (AutoInstallWorker::*procedure)();
};

}  // namespace

AutoInstallWorker::AutoInstallWorker(std::filesystem::path base_directory, ConfigMap config_map,
                                     CheckResults results, QObject* parent)
    : QThread(parent),
      base_dir(std::move(base_directory)),
      config(std::move(config_map)),
      check_results(std::move(results)) {
    register_worker_types();
}

void AutoInstallWorker::request_stop() {
    _stop.request_stop();
}

void AutoInstallWorker::run() {
    try {
        _run_sequence();
    } catch (...) {
        handle_uncaught_exception(std::current_exception());
    }
}

void AutoInstallWorker::_run_sequence() {
    static const Step STEPS[] = {
        {"vcruntime", "Installing VC++ Runtime...", "Step: Installing VC++ Runtime",
         "VC++ step failed: ", &AutoInstallWorker::_install_vcredist},
        {"directx", "Installing DirectX...", "Step: Installing DirectX Runtime",
         "DirectX step failed: ", &AutoInstallWorker::_install_directx},
        {"game_files", "Downloading game client...", "Step: Downloading game client",
         "Client step failed: ", &AutoInstallWorker::_install_client},
    };
    get_logger()->info("Auto-install sequence starting...");
    try {
        for (const Step& step : STEPS) {
            const CheckResult* result = find_check(check_results, step.key);
            if (!result || result->status != CheckStatus::MISSING) {
                continue;
            }
            get_logger()->info("{}", step.log_line);
            _emit_status(step.status_text);
            const Outcome outcome = (this->*step.procedure)();
            emit step_complete(QString::fromUtf8(step.key), outcome.success,
                               QString::fromStdString(outcome.error));
            if (!outcome.success) {
                get_logger()->error("{}{}", step.failure_prefix, outcome.error);
                emit all_complete(false);
                return;
            }
        }
        get_logger()->info("Auto-install sequence complete");
        emit all_complete(true);
    } catch (...) {
        const std::string text = describe_failure(std::current_exception()).description;
        get_logger()->error("Unexpected error in auto-install sequence: {}", text);
        log_exception("Auto-install sequence error");
        emit all_complete(false);
    }
}

Outcome AutoInstallWorker::_install_vcredist() {
    try {
        _emit_status("Downloading VC++ Runtime...");
        const auto archive = base_dir / "vcredist.zip";
        const auto progress = [this](std::int64_t current, std::int64_t total) {
            _emit_progress(current, total);
        };
        _enter_stage(InstallStage::DOWNLOADING);
        if (!download_file(config_text(config, "vcredist_zip_url", ""), archive, progress,
                           DEFAULT_CHUNK_SIZE, DEFAULT_TIMEOUT_SECONDS,
                           _expected_digest("vcredist_zip_sha256"), _stop.get_token())) {
            return Outcome::failed("Failed to download VC++ installer");
        }
        _emit_status("Extracting VC++ installer...");
        const auto folder =
            base_dir / utf8_to_path(config_text(config, "vcredist_folder_name", "vcredist"));
        _enter_stage(InstallStage::EXTRACTING);
        if (!extract_zip(archive, folder, progress, _stop.get_token())) {
            return Outcome::failed("Failed to extract VC++ installer");
        }
        _emit_status("Running VC++ installer (this may take a few minutes)...");
        _enter_stage(InstallStage::RUNNING_INSTALLER);
        if (Outcome installed = install_vcredist(base_dir, config, _stop.get_token());
            !installed.success) {
            return installed;
        }
        cleanup::cleanup_vcredist(base_dir, config);
        return Outcome::ok();
    } catch (...) {
        log_exception("VC++ installation error");
        return Outcome::failed(describe_failure(std::current_exception()).description);
    }
}

Outcome AutoInstallWorker::_install_directx() {
    const auto logger = get_logger();
    try {
        logger->info("Starting DirectX installation sequence");
        logger->info("Downloading DirectX ZIP");
        _emit_status("Downloading DirectX Runtime...");
        const auto archive = base_dir / "directx.zip";
        const auto progress = [this](std::int64_t current, std::int64_t total) {
            _emit_progress(current, total);
        };
        _enter_stage(InstallStage::DOWNLOADING);
        if (!download_file(config_text(config, "directx_zip_url", ""), archive, progress,
                           DEFAULT_CHUNK_SIZE, DEFAULT_TIMEOUT_SECONDS,
                           _expected_digest("directx_zip_sha256"), _stop.get_token())) {
            logger->error("DirectX download failed");
            return Outcome::failed("Failed to download DirectX installer");
        }
        logger->info("DirectX download complete");
        logger->info("Extracting DirectX ZIP");
        _emit_status("Extracting DirectX installer...");
        const auto folder =
            base_dir / utf8_to_path(config_text(config, "directx_folder_name", "directx"));
        _enter_stage(InstallStage::EXTRACTING);
        if (!extract_zip(archive, folder, progress, _stop.get_token())) {
            logger->error("DirectX extraction failed");
            return Outcome::failed("Failed to extract DirectX installer");
        }
        logger->info("DirectX extraction complete");
        logger->info("Running DirectX installer");
        _emit_status("Running DirectX installer (this may take a few minutes)...");
        _enter_stage(InstallStage::RUNNING_INSTALLER);
        if (Outcome installed = install_directx(base_dir, config, _stop.get_token());
            !installed.success) {
            logger->error("DirectX install failed: {}", installed.error);
            return installed;
        }
        logger->info("DirectX installation complete");
        logger->info("Cleaning up DirectX files");
        cleanup::cleanup_directx(base_dir, config);
        logger->info("DirectX cleanup complete");
        return Outcome::ok();
    } catch (...) {
        const std::string text = describe_failure(std::current_exception()).description;
        logger->error("Unexpected error in DirectX installation: {}", text);
        log_exception("DirectX installation error");
        return Outcome::failed(text);
    }
}

Outcome AutoInstallWorker::_install_client() {
    try {
        _emit_status("Downloading game client...");
        const auto download_progress = [this](std::int64_t current, std::int64_t total) {
            _emit_progress(current, total);
        };
        // The client's extraction follows its download inside one engine call; its first
        // report marks the change of stage.
        bool extracting = false;
        const auto extract_progress = [this, &extracting](std::int64_t current,
                                                          std::int64_t total) {
            if (!extracting) {
                extracting = true;
                _enter_stage(InstallStage::EXTRACTING);
            }
            _emit_progress(current, total);
        };
        _enter_stage(InstallStage::DOWNLOADING);
        return client_setup::install_client(
            config_text(config, "client_download_url", ""), base_dir, download_progress,
            extract_progress, _expected_digest("client_zip_sha256"), _stop.get_token());
    } catch (...) {
        log_exception("Client installation error");
        return Outcome::failed(describe_failure(std::current_exception()).description);
    }
}

void AutoInstallWorker::_emit_progress(std::int64_t current, std::int64_t total) {
    emit progress(current, total);
}

void AutoInstallWorker::_enter_stage(InstallStage stage) {
    emit stage_changed(stage);
}

void AutoInstallWorker::_emit_status(const char* message) {
    emit status(QString::fromUtf8(message));
}

std::string AutoInstallWorker::_expected_digest(const char* key) const {
    return config_text(config, key, "");
}

}  // namespace vireth
