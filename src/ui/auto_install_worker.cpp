/*
 * Runs either an install sequence or a full check of the installed client on a worker thread and
 * reports through signals. A normal run takes the chosen requirements one by one, and each passes
 * through installing, a completion signal and a fresh check. One stop source is shared by the
 * whole run: its token goes into the long calls and is looked at again after they return. However
 * the sequence ends, the closing signal is meant for the window that waits on it.
 */
#include "ui/auto_install_worker.h"

#include <algorithm>
#include <memory>

#include "engine/client/client_public.h"
#include "engine/core/logger.h"
#include "engine/requirements/requirements_public.h"
#include "ui/fatal_error.h"

namespace vireth {

AutoInstallWorker::AutoInstallWorker(std::filesystem::path base_directory,
                                     InstallerSettings settings,
                                     std::vector<Requirement> requirements, QObject* parent)
    : StoppableWorker(parent),
      _base_dir(std::move(base_directory)),
      _settings(std::move(settings)),
      _requirements(std::move(requirements)) {
    // Signals that cross threads are queued, and Qt can queue only argument types it knows.
    register_worker_types();
}

void AutoInstallWorker::request_stop() {
    _stop.request_stop();
}

// The last barrier of the thread: _run_sequence handles failures itself, and this catches what is
// thrown while it does so. An exception must not leave a QThread's run().
void AutoInstallWorker::run() {
    try {
        _run_sequence();
    } catch (...) {
        handle_uncaught_exception(std::current_exception());
    }
}

void AutoInstallWorker::_verify_client() {
    get_logger()->info("Verifying game files...");
    emit stage_changed(InstallStage::DOWNLOADING);  // counts bytes read
    const std::optional<ClientHealth> health = verify_installed_client(
        _base_dir,
        [this](const VerifyProgress& read) {
            emit progress(static_cast<qint64>(read.bytes_done),
                          static_cast<qint64>(read.byte_count));
        },
        _stop.get_token());
    // Looked at before the result, so that a check the user stopped is not reported as one that
    // failed.
    if (_stop.get_token().stop_requested()) {
        emit all_complete(false);
        return;
    }
    // Covers both no result at all and a client without recorded files to compare with.
    if (!health || !health->recorded) {
        emit step_failed(Requirement::GAME_FILES,
                         QStringLiteral("the game files could not be checked; the log says why"));
        emit step_complete(Requirement::GAME_FILES, false,
                           QStringLiteral("Verify failed: the game files could not be checked"));
        emit all_complete(false);
        return;
    }
    get_logger()->info("Verified {} game files: {}", health->file_count,
                       health->whole() ? "all whole" : health->summary());
    // Damaged files are a finding, not a failure: they travel in this result, and all_complete
    // still says true because the check itself ran to its end.
    emit requirement_checked(Requirement::GAME_FILES, game_files_result(_base_dir, *health));
    emit all_complete(true);
}

void AutoInstallWorker::_run_sequence() {
    bool all_succeeded = true;
    // Whatever fails, all_complete is sent: the window enables its buttons again on it.
    try {
        // The return leaves only this function's try block; _verify_client has sent all_complete
        // on each of its normal paths.
        if (_verify_only) {
            _verify_client();
            return;
        }
        get_logger()->info("Auto-install sequence starting...");
        // The order comes from installable_requirements(), not from the list given at
        // construction, which only selects. A requirement listed twice there is still installed
        // once.
        for (const Requirement requirement : installable_requirements()) {
            if (std::find(_requirements.begin(), _requirements.end(), requirement) ==
                _requirements.end()) {
                continue;
            }
            // Dereferenced without a test, so everything installable_requirements() returns must
            // have its install part filled in.
            const RequirementInstall& step = *requirement_info(requirement).install;
            get_logger()->info("{}", step.step_line);
            // The game files take their status line from the remedy set before the start, as the
            // same step can stand for different work; the others have one fixed text.
            emit status(QString::fromUtf8(requirement == Requirement::GAME_FILES
                                              ? remedy_words(_client_remedy).status
                                              : step.status_text));
            const Outcome outcome = _install(requirement);
            if (!outcome.success && !outcome.reason.empty()) {
                emit step_failed(requirement, QString::fromStdString(outcome.reason));
            }
            emit step_complete(requirement, outcome.success, QString::fromStdString(outcome.error));
            if (!outcome.success) {
                // A step the player stopped is no error of the step's.
                get_logger()->log(
                    _stop.get_token().stop_requested() ? LogLevel::INFO : LogLevel::ERROR,
                    fmt::format("{}{}", step.failure_prefix, outcome.error));
                all_succeeded = false;
            }
            // Comes after step_complete, so even a stopped step gets its end reported. A stop ends
            // the run with false even if this step succeeded, and the fresh check below is
            // skipped.
            if (_stop.get_token().stop_requested()) {
                emit all_complete(false);
                return;
            }
            // Runs after a failed step too, since the result shows what is really there now,
            // whatever the step reported.
            emit requirement_checked(requirement, check_requirement(requirement, _settings,
                                                                    _base_dir, _stop.get_token()));
        }
        get_logger()->info("Auto-install sequence complete");
        emit all_complete(all_succeeded);
    } catch (...) {
        // Reached by exceptions, not by failed outcomes, which the loop counts and passes over.
        // The remaining steps are dropped.
        const std::string text = describe_failure(std::current_exception()).description;
        get_logger()->error("Unexpected error in auto-install sequence: {}", text);
        log_exception("Auto-install sequence error");
        emit all_complete(false);
    }
}

// Turns the install's callbacks into this worker's signals. The callbacks run for as long as
// install_requirement does and share the last stage text.
Outcome AutoInstallWorker::_install(Requirement requirement) {
    InstallReport report;
    // An empty status puts the stage's own text back, once a wait to try again is over.
    auto stage_text = std::make_shared<std::string>();
    // Example: a stage begins with "Downloading", a wait then reports "Trying again", and an empty
    // status afterwards shows "Downloading" once more. A stage that begins without a text keeps
    // the one stored before it.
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
    return install_requirement(requirement, _base_dir, _settings, report, _stop.get_token());
}

}  // namespace vireth
