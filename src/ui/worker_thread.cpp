/*
 * Runs one callable on a Qt thread and turns both ways it can end, a returned outcome or an
 * exception, into one finished signal, so listeners need no second error path.
 */
#include "ui/worker_thread.h"

#include "engine/logger.h"
#include "ui/worker_types.h"

namespace vireth {

WorkerThread::WorkerThread(Task task, QObject* parent) : QThread(parent), _task(std::move(task)) {
    register_worker_types();
}

// Ends nothing by itself: the task has to look at its token.
void WorkerThread::request_stop() {
    _stop.request_stop();
}

void WorkerThread::run() {
    try {
        const Outcome outcome = _task(
            [this](std::int64_t current, std::int64_t total) { emit progress(current, total); },
            _stop.get_token());
        emit finished(outcome.success, QString::fromStdString(outcome.error));
    } catch (...) {
        log_exception("Worker task error");
        emit finished(
            false, QString::fromStdString(describe_failure(std::current_exception()).description));
    }
}

}  // namespace vireth
