#pragma once

#include <filesystem>

#include <QString>

#include "engine/core/installer_settings.h"
#include "engine/core/stop_token.h"
#include "ui/worker_job.h"
#include "ui/worker_types.h"

namespace vireth {

// Runs every requirement check on its own thread and hands back the results; meanwhile it asks
// the server whether a new client is offered, and says so after the results when one is (the
// results never wait for a slow server).
//
// It delivers the results with `results_ready`; QThread's own `finished()` still tells when the
// thread has wound down.
class CheckWorker : public StoppableWorker {
    Q_OBJECT

public:
    CheckWorker(InstallerSettings settings, std::filesystem::path base_dir,
                QObject* parent = nullptr);

    // Ends a running check early: between two checks, or while Wine is asked. A stopped check
    // delivers no results, since they would be incomplete. Safe from any thread.
    void request_stop() override;

signals:
    void results_ready(const vireth::CheckResults& results);
    // After `results_ready`: the server offers a new client than the one installed, whose game
    // files `results_ready` found whole; `game_files` says so ("Update available (123 MB)"). Not
    // sent for any other answer, nor after a stop.
    void update_offered(const vireth::CheckResult& game_files);
    // After `results_ready`: the question about a new client failed or found no answer in time,
    // for `reason`. Not sent after a stop.
    void update_unanswered(const QString& reason);
    // An archive the installer downloads: first, before `results_ready`, for each, the part of
    // its download kept to be continued (kept_bytes 0: none) with the archive's length; then,
    // when none of the client's is kept and the client is missing, once more for the client
    // with the length the server gives, if it answers.
    void archive_found(vireth::Requirement requirement, qint64 kept_bytes, qint64 length);

protected:
    void run() override;

private:
    // Whether the client's download has a kept part.
    bool _report_kept_parts();
    const InstallerSettings _settings;
    const std::filesystem::path _base_dir;
    StopSource _stop;
};

}  // namespace vireth
