#pragma once
// The threads the install session runs its checks and installs on, and the job that owns one:
// a job's end is its worker's end, so no thread outlives the object that started it.

#include <cstdint>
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
// Each job carries a number of its own, never given twice in a session: a report that arrives
// from an earlier job's worker (queued before that worker was replaced) is known by it and
// dropped, however the allocator reuses the worker's memory.
class WorkerJob {
public:
    WorkerJob(std::uint64_t number, std::unique_ptr<StoppableWorker> worker)
        : _number(number), _worker(std::move(worker)) {}
    ~WorkerJob() {
        _worker->request_stop();
        _worker->wait();
    }
    WorkerJob(const WorkerJob&) = delete;
    WorkerJob& operator=(const WorkerJob&) = delete;

    std::uint64_t number() const { return _number; }
    StoppableWorker& worker() const { return *_worker; }

private:
    std::uint64_t _number;
    std::unique_ptr<StoppableWorker> _worker;
};

}  // namespace vireth
