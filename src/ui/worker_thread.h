#pragma once

#include <functional>

#include <QString>
#include <QThread>

#include "engine/downloader.h"
#include "engine/outcome.h"
#include "engine/stop_token.h"

namespace vireth {

// Runs one task on its own thread with a progress forwarder, for jobs that need no sequence of
// their own. Like CheckWorker, its `finished(success, error)` hides QThread's `finished()`.
class WorkerThread : public QThread {
    Q_OBJECT

public:
    using Task = std::function<Outcome(const ProgressCallback& progress, StopToken stop)>;

    explicit WorkerThread(Task task, QObject* parent = nullptr);
    void request_stop();

signals:
    void progress(qint64 current, qint64 total);
    void status(const QString& message);
    void finished(bool success, const QString& error);

protected:
    void run() override;

private:
    Task _task;
    StopSource _stop;
};

}  // namespace vireth
