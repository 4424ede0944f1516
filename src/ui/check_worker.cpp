#include "ui/check_worker.h"

#include <future>

#include "engine/update_question.h"
#include "ui/fatal_error.h"

namespace vireth {

CheckWorker::CheckWorker(ConfigMap config_map, std::filesystem::path base_directory,
                         QObject* parent)
    : StoppableWorker(parent),
      _config(std::move(config_map)),
      _base_dir(std::move(base_directory)) {
    register_worker_types();
}

void CheckWorker::request_stop() {
    _stop.request_stop();
}

void CheckWorker::run() {
    try {
        // The server is asked about a new client while the machine is checked: an answer
        // that takes its time (at most a few seconds) costs no more than the slower of the two.
        auto update =
            std::async(std::launch::async, [this] { return ask_for_update(_config, _base_dir); });
        CheckResults results = run_all_checks(_config, _base_dir, _stop.get_token());
        if (_stop.stop_requested()) {
            return;
        }
        results[Requirement::GAME_FILES] =
            with_update_answer(results[Requirement::GAME_FILES], update.get());
        emit finished(results);
    } catch (...) {
        // Only a malformed configuration gets here. No results are delivered, so the window
        // keeps its checking display.
        handle_uncaught_exception(std::current_exception());
    }
}

}  // namespace vireth
