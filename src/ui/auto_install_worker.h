#pragma once

#include <filesystem>
#include <vector>

#include <QString>

#include "engine/core/installer_settings.h"
#include "engine/core/outcome.h"
#include "engine/core/stop_token.h"
#include "engine/requirements/requirements_public.h"
#include "ui/worker_job.h"
#include "ui/worker_types.h"

namespace vireth {

// Installs the given requirements in install order (VC++ runtime, DirectX, game client) on its
// own thread, reporting through queued signals only; it touches no widget. None of the three
// needs another to be installed, so a step that fails does not keep the next from its turn;
// each step's requirement is checked again when it ends, for its card.
class AutoInstallWorker : public StoppableWorker {
    Q_OBJECT

public:
    AutoInstallWorker(std::filesystem::path base_dir, InstallerSettings settings,
                      std::vector<Requirement> requirements, QObject* parent = nullptr);

    // What the game's step is to do, as the last check found it: its status line says so.
    void set_client_remedy(ClientRemedy remedy) { _client_remedy = remedy; }
    // Instead of installing, reads every recorded file of the installed client for its CRC-32
    // (the full check) and reports the game files as it found them. Set before the start.
    void verify_client_only() { _verify_only = true; }

    // Asks the run to end early: the download ends, the extraction stops between two blocks of
    // an entry and a batch installer is no longer waited for (it runs on, and the cleanup
    // leaves its folder alone while it does). Callable from any thread.
    void request_stop() override;

signals:
    // Sent before the first progress report of each stage, so that a receiver knows what the
    // counts mean.
    void stage_changed(vireth::InstallStage stage);
    void progress(qint64 current, qint64 total);
    void status(const QString& message);
    void step_complete(vireth::Requirement step, bool success, const QString& error);
    // Sent before step_complete when a failed step knows why: the reason in a few words and the
    // next step, for the player.
    void step_failed(vireth::Requirement step, const QString& reason);
    // After each step, its requirement as a check now finds it.
    void requirement_checked(vireth::Requirement requirement, const vireth::CheckResult& result);
    // Every step has had its turn (or a stop ended the run); success when none failed.
    void all_complete(bool success);

protected:
    void run() override;

private:
    void _run_sequence();
    void _verify_client();
    Outcome _install(Requirement requirement);

    // Given at construction and only read: the session never changes what it handed over.
    const std::filesystem::path _base_dir;
    const InstallerSettings _settings;
    const std::vector<Requirement> _requirements;
    ClientRemedy _client_remedy = ClientRemedy::INSTALL;
    bool _verify_only = false;
    StopSource _stop;
};

}  // namespace vireth
