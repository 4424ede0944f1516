#include "ui/check_worker.h"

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
        const CheckResults results = run_all_checks(_config, _base_dir, _stop.get_token());
        if (_stop.stop_requested()) {
            return;
        }
        emit finished(results);
    } catch (...) {
        // Only a malformed configuration gets here. No results are delivered, so the window
        // keeps its checking display.
        handle_uncaught_exception(std::current_exception());
    }
}

}  // namespace vireth
