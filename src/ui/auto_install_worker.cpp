#include "ui/auto_install_worker.h"

#include <memory>

#include "engine/client_setup.h"
#include "engine/config_values.h"
#include "engine/logger.h"
#include "engine/runtime_install.h"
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
      _base_dir(std::move(base_directory)),
      _config(std::move(config_map)),
      _check_results(std::move(results)) {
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
            const CheckResult* result = find_check(_check_results, step.key);
            if (!result || result->status != CheckStatus::MISSING) {
                continue;
            }
            get_logger()->info("{}", step.log_line);
            _emit_status(step.status_text);
            const Outcome outcome = (this->*step.procedure)();
            if (!outcome.success && !outcome.reason.empty()) {
                emit step_failed(QString::fromUtf8(step.key),
                                 QString::fromStdString(outcome.reason));
            }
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
    return _install_runtime(VCREDIST_RUNTIME);
}

Outcome AutoInstallWorker::_install_directx() {
    return _install_runtime(DIRECTX_RUNTIME);
}

Outcome AutoInstallWorker::_install_runtime(const RuntimeComponent& component) {
    RuntimeInstallReport report;
    // An empty status puts the stage's own text back, once a wait to try again is over.
    auto stage_text = std::make_shared<std::string>();
    report.stage_begins = [this, stage_text](RuntimeStage stage, const std::string& status_text) {
        *stage_text = status_text;
        emit status(QString::fromStdString(status_text));
        switch (stage) {
            case RuntimeStage::DOWNLOADING:
                _enter_stage(InstallStage::DOWNLOADING);
                break;
            case RuntimeStage::EXTRACTING:
                _enter_stage(InstallStage::EXTRACTING);
                break;
            case RuntimeStage::RUNNING_INSTALLER:
                _enter_stage(InstallStage::RUNNING_INSTALLER);
                break;
        }
    };
    report.progress = [this](std::int64_t current, std::int64_t total) {
        _emit_progress(current, total);
    };
    report.status = [this, stage_text](const std::string& status_text) {
        emit status(QString::fromStdString(status_text.empty() ? *stage_text : status_text));
    };
    return install_runtime(component, _base_dir, _config, report, _stop.get_token());
}

Outcome AutoInstallWorker::_install_client() {
    try {
        // A digest asked for but unusable stops the install before anything is fetched.
        const DigestSetting digest = digest_setting(_config, "client_zip_sha256");
        if (!digest.error.empty()) {
            get_logger()->error("{}", digest.error);
            return Outcome::failed(digest.error, digest.error + ". Correct it in config.json");
        }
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
        client_setup::ClientDownloadOptions options;
        options.attempts = download_attempts(_config);
        options.status = [this](const std::string& text) {
            emit status(text.empty() ? QStringLiteral("Downloading game client...")
                                     : QString::fromStdString(text));
        };
        _enter_stage(InstallStage::DOWNLOADING);
        return client_setup::install_client(config_text(_config, "client_download_url"), _base_dir,
                                            download_progress, extract_progress, digest.digest,
                                            _stop.get_token(), options);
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

}  // namespace vireth
