#pragma once

#include <filesystem>

#include <QString>
#include <QThread>

#include "engine/config_loader.h"
#include "engine/outcome.h"
#include "engine/runtime_components.h"
#include "engine/stop_token.h"
#include "ui/worker_types.h"

namespace vireth {

// Installs the missing components in the fixed order VC++ runtime, DirectX, game client on its
// own thread, reporting through queued signals only; it touches no widget.
class AutoInstallWorker : public QThread {
    Q_OBJECT

public:
    AutoInstallWorker(std::filesystem::path base_dir, ConfigMap config, CheckResults check_results,
                      QObject* parent = nullptr);

    // Asks the run to end early: the download ends, the extraction stops between two blocks of
    // an entry and a batch installer is no longer waited for (it runs on, and the cleanup
    // leaves its folder alone while it does). Callable from any thread.
    void request_stop();

signals:
    // Sent before the first progress report of each stage, so that a receiver knows what the
    // counts mean.
    void stage_changed(vireth::InstallStage stage);
    void progress(qint64 current, qint64 total);
    void status(const QString& message);
    void step_complete(const QString& step, bool success, const QString& error);
    // Sent before step_complete when a failed step knows why: the reason in a few words and the
    // next step, for the player.
    void step_failed(const QString& step, const QString& reason);
    void all_complete(bool success);

protected:
    void run() override;

private:
    // Given at construction and only read: the window never changes a map it handed over.
    const std::filesystem::path _base_dir;
    const ConfigMap _config;
    const CheckResults _check_results;

    void _run_sequence();
    Outcome _install_vcredist();
    Outcome _install_directx();
    Outcome _install_client();
    Outcome _install_runtime(const RuntimeComponent& component);
    void _emit_progress(std::int64_t current, std::int64_t total);
    void _enter_stage(InstallStage stage);
    void _emit_status(const char* message);

    StopSource _stop;
};

}  // namespace vireth
