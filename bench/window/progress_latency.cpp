// Progress delivery during a large download: every `progress` report of the install worker must
// reach the window, and the last must be handled soon after it was emitted.
//
//   progress-latency-bench URL        (a download of, say, 1 GiB from a local server)
//
// Prints the reports emitted and handled and the delay of the last one.

#include <QApplication>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "engine/core/config_loader.h"
#include "engine/core/installer_settings.h"
#include "engine/core/logger.h"
#include "ui/auto_install_worker.h"
#include "ui/installer_window.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: progress-latency-bench URL\n");
        return 2;
    }
    QApplication application(argc, argv);
    const auto base_dir = std::filesystem::temp_directory_path() / "vireth-progress-bench";
    std::filesystem::remove_all(base_dir);
    std::filesystem::create_directories(base_dir);
    vireth::ConfigMap config = vireth::DEFAULT_CONFIG;
    config["vcredist_zip_url"] = argv[1];
    vireth::InstallerWindow window(base_dir, config);

    using Clock = std::chrono::steady_clock;
    std::atomic<long long> emitted{0};
    std::atomic<long long> last_emitted_ns{0};
    long long handled = 0;
    long long last_handled_ns = 0;
    const auto now_ns = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
            .count();
    };

    vireth::AutoInstallWorker worker(base_dir, vireth::read_settings(config),
                                     {vireth::Requirement::VC_RUNTIME});
    // Counted on the worker thread at the moment of emission...
    QObject::connect(
        &worker, &vireth::AutoInstallWorker::progress, &worker,
        [&](qint64, qint64) {
            ++emitted;
            last_emitted_ns = now_ns();
        },
        Qt::DirectConnection);
    // ...and handled by the window through its session on the interface thread, queued as the
    // session receives them.
    vireth::InstallSession& session = window.session();
    QObject::connect(&worker, &vireth::AutoInstallWorker::stage_changed, &session,
                     [&](vireth::InstallStage stage) { session.report_stage(stage); });
    QObject::connect(
        &worker, &vireth::AutoInstallWorker::progress, &session,
        [&](qint64 current, qint64 total) { session.report_progress(current, total); });
    QObject::connect(&worker, &vireth::AutoInstallWorker::progress, &window, [&](qint64, qint64) {
        ++handled;
        last_handled_ns = now_ns();
    });
    bool done = false;
    QObject::connect(&worker, &vireth::AutoInstallWorker::all_complete, &window,
                     [&](bool) { done = true; });
    QElapsedTimer timer;
    timer.start();
    worker.start();
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    worker.wait();
    QCoreApplication::processEvents();
    std::printf("download and delivery: %.2f s\n", timer.elapsed() / 1000.0);
    std::printf("progress reports emitted: %lld, handled by the window: %lld\n", emitted.load(),
                handled);
    std::printf("last report handled %.1f ms after its emission\n",
                (last_handled_ns - last_emitted_ns.load()) / 1e6);
    std::filesystem::remove_all(base_dir);
    return emitted.load() == handled ? 0 : 1;
}
