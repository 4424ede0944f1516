#include "ui/auto_install_worker.h"

#include <algorithm>
#include <memory>

#include "engine/logger.h"
#include "engine/requirement_install.h"
#include "engine/system_checks.h"
#include "ui/fatal_error.h"

namespace vireth {

AutoInstallWorker::AutoInstallWorker(std::filesystem::path base_directory, ConfigMap config_map,
                                     std::vector<Requirement> requirements, QObject* parent)
    : StoppableWorker(parent),
      _base_dir(std::move(base_directory)),
      _config(std::move(config_map)),
      _requirements(std::move(requirements)) {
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
    get_logger()->info("Auto-install sequence starting...");
    bool all_succeeded = true;
    try {
        for (const Requirement requirement : installable_requirements()) {
            if (std::find(_requirements.begin(), _requirements.end(), requirement) ==
                _requirements.end()) {
                continue;
            }
            const RequirementInstall& step = *requirement_info(requirement).install;
            get_logger()->info("{}", step.step_line);
            emit status(QString::fromUtf8(requirement == Requirement::GAME_FILES
                                              ? remedy_status_text(client_step_remedy(_base_dir))
                                              : step.status_text));
            const Outcome outcome = _install(requirement);
            if (!outcome.success && !outcome.reason.empty()) {
                emit step_failed(requirement, QString::fromStdString(outcome.reason));
            }
            emit step_complete(requirement, outcome.success, QString::fromStdString(outcome.error));
            if (!outcome.success) {
                get_logger()->error("{}{}", step.failure_prefix, outcome.error);
                all_succeeded = false;
            }
            if (_stop.get_token().stop_requested()) {
                emit all_complete(false);
                return;
            }
            emit requirement_checked(
                requirement, check_requirement(requirement, _config, _base_dir, _stop.get_token()));
        }
        get_logger()->info("Auto-install sequence complete");
        emit all_complete(all_succeeded);
    } catch (...) {
        const std::string text = describe_failure(std::current_exception()).description;
        get_logger()->error("Unexpected error in auto-install sequence: {}", text);
        log_exception("Auto-install sequence error");
        emit all_complete(false);
    }
}

Outcome AutoInstallWorker::_install(Requirement requirement) {
    InstallReport report;
    // An empty status puts the stage's own text back, once a wait to try again is over.
    auto stage_text = std::make_shared<std::string>();
    report.stage_begins = [this, stage_text](InstallStage stage, const std::string& status_text) {
        if (!status_text.empty()) {
            *stage_text = status_text;
            emit status(QString::fromStdString(status_text));
        }
        emit stage_changed(stage);
    };
    report.progress = [this](std::int64_t current, std::int64_t total) {
        emit progress(current, total);
    };
    report.status = [this, stage_text](const std::string& status_text) {
        emit status(QString::fromStdString(status_text.empty() ? *stage_text : status_text));
    };
    return install_requirement(requirement, _base_dir, _config, report, _stop.get_token());
}

}  // namespace vireth
