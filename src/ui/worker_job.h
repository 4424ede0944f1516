#pragma once
// The threads the install session runs its checks and installs on, and the job that owns one:
// a job's end is its worker's end, so no thread outlives the object that started it.

#include <memory>

#include <QThread>

namespace vireth {

// A worker thread that ends early when asked to, from any thread.
class StoppableWorker : public QThread {
    Q_OBJECT

public:
    using QThread::QThread;
    virtual void request_stop() = 0;
};

// Starts its worker and, when destroyed, asks it to stop and waits for its end.
class WorkerJob {
public:
    explicit WorkerJob(std::unique_ptr<StoppableWorker> worker) : _worker(std::move(worker)) {}
    ~WorkerJob() {
        _worker->request_stop();
        _worker->wait();
    }
    WorkerJob(const WorkerJob&) = delete;
    WorkerJob& operator=(const WorkerJob&) = delete;

    StoppableWorker& worker() const { return *_worker; }

private:
    std::unique_ptr<StoppableWorker> _worker;
};

}  // namespace vireth
