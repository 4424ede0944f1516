#include "ui/check_worker.h"

#include <future>

#include "engine/requirements/requirements_public.h"
#include "ui/fatal_error.h"

namespace vireth {

CheckWorker::CheckWorker(InstallerSettings settings, std::filesystem::path base_directory,
                         QObject* parent)
    : StoppableWorker(parent),
      _settings(std::move(settings)),
      _base_dir(std::move(base_directory)) {
    register_worker_types();
}

void CheckWorker::request_stop() {
    _stop.request_stop();
}

void CheckWorker::run() {
    try {
        // The server is asked about a new client while the machine is checked; the results
        // do not wait for its answer.
        auto update = std::async(std::launch::async, [this] {
            return ask_for_update(_settings.client, _base_dir, DEFAULT_UPDATE_CHECK_LIMIT,
                                  _stop.get_token());
        });
        const CheckResults results = run_all_checks(_settings, _base_dir, _stop.get_token());
        if (_stop.stop_requested()) {
            return;
        }
        emit results_ready(results);
        const UpdateCheck answer = update.get();
        const CheckResult game_files = with_update_answer(results[Requirement::GAME_FILES], answer);
        if (_stop.stop_requested()) {
            return;
        }
        if (game_files != results[Requirement::GAME_FILES]) {
            emit update_offered(game_files);
        } else if (answer.answer == UpdateAnswer::NO_ANSWER && !answer.reason.empty()) {
            emit update_unanswered(QString::fromStdString(answer.reason));
        }
    } catch (...) {
        // A failure of the installer's own (the checks catch their probes' failures). No
        // results are delivered, so the window keeps its checking display.
        handle_uncaught_exception(std::current_exception());
    }
}

}  // namespace vireth
