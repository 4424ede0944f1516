#pragma once
// One run of the installer as a flow, without widgets: it checks the requirements, installs
// what the player asks for, applies the developer overrides and shuts down, and after every
// change publishes the one value that says what the window shows (view_of, session_view.h).
//
// It owns the phase's facts, the running check and install (each a WorkerJob) and the failed
// step. The workers' reports arrive through its public report_* calls, which tests and the
// screen tour use as the workers do.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>

#include "engine/core/config_loader.h"
#include "engine/core/installer_settings.h"
#include "engine/core/logger.h"
#include "engine/requirements/requirements_public.h"
#include "engine/transfer/transfer_public.h"
#include "ui/auto_install_worker.h"
#include "ui/session_view.h"
#include "ui/test_overrides.h"
#include "ui/worker_job.h"

namespace vireth {

class InstallSession : public QObject {
    Q_OBJECT

public:
    InstallSession(std::filesystem::path base_dir, ConfigMap config, QObject* parent = nullptr);
    // Stops and waits for a running check or install; cleans nothing up (shut_down does).
    ~InstallSession() override;

    const InstallerSettings& settings() const { return _settings; }
    const std::filesystem::path& base_dir() const { return _base_dir; }
    const SessionView& view() const { return _view; }
    bool test_overrides_enabled() const { return _test_overrides_enabled; }

    // Says at once when the game folder cannot be written, then runs the first check.
    void start();
    // Runs the requirement checks on a worker thread; install buttons wait for its results.
    void check();
    // While held, what a check's worker reports waits, in its order, until released: the window
    // shows its first frame before any result. Reports made through the calls below never wait.
    void hold_check_reports();
    void release_check_reports();
    // "Auto Install All": every requirement the last check found missing, in install order.
    void install_all_missing();
    // One requirement, whatever the last check found.
    void install(Requirement requirement);
    // "Verify Game Files": reads every recorded file of the installed client, with its progress
    // shown as an install's, and shows the game files as found (a damaged client asks for
    // "Repair Game").
    void verify_game_files();
    // "Pause": the running download stops and keeps its part, and nothing runs until continue();
    // offered only while an archive downloads.
    void pause();
    // "Continue": the paused install goes on, its download from the kept part (by range).
    void continue_install();
    // "Try now": a download waiting to try again (for a network that is gone, a busy server)
    // tries at once.
    void try_now();
    // The developer overrides, from the panel; ignored for display until a check has delivered.
    void set_overrides(const OverrideMap& overrides);
    // Starts the game; true when it was started.
    bool launch_game();
    // Stops the workers and waits for them, removes what the installer left behind and writes
    // the shutdown records. Only the first call acts; nothing starts afterwards.
    void shut_down();

    // What a check or an install reports, as its worker delivers it.
    void report_check_results(const CheckResults& results);
    void report_stage(InstallStage stage);
    void report_progress(qint64 current, qint64 total);
    void report_status(const QString& text);
    void report_step_failed(Requirement step, const QString& reason);
    void report_step_complete(Requirement step, bool success, const QString& error);
    void report_install_complete(bool success);
    // The server's answer after a check: a new client is offered for the installed one.
    void report_update_offered(const CheckResult& game_files);
    // The question about a new client found no answer: the ready page says it could not check.
    void report_update_unanswered(const QString& reason);
    // A requirement checked again after its step, so that its card tells the truth at once.
    void report_requirement_checked(Requirement requirement, const CheckResult& result);
    // An archive as a check finds it: the part kept of its download (0: none) and its length
    // (0: not known).
    void report_archive(Requirement requirement, qint64 kept_bytes, qint64 length);

signals:
    void view_changed(const vireth::SessionView& view);
    // The counts that follow a stage's start and the counts themselves, for the progress bar
    // and the statistics line; too frequent to be part of the view.
    void stage_began(vireth::InstallStage stage);
    void progressed(qint64 current, qint64 total);
    // A check has delivered its results and the view shows them.
    void checks_completed();

private:
    void _start_install(const char* request_line, const char* status_text,
                        std::vector<Requirement> requirements, bool log_steps,
                        bool verify_only = false);
    void _on_check_thread_ended(std::uint64_t job);
    void _take_check_report(std::function<void()> report);
    void _publish();
    // Whether `job` is the number of the check or install under way.
    static bool _is_job(const std::unique_ptr<WorkerJob>& current, std::uint64_t job) {
        return current && current->number() == job;
    }
    // Hands what the install worker of `job` reports to `report`, while that job is the
    // install under way; a report of any other job is dropped.
    template <typename... Args>
    void _forward_install(const AutoInstallWorker* worker, std::uint64_t job,
                          void (AutoInstallWorker::*signal)(Args...),
                          void (InstallSession::*report)(Args...)) {
        connect(worker, signal, this, [this, job, report](Args... arguments) {
            if (_is_job(_install, job)) {
                (this->*report)(arguments...);
            }
        });
    }

    std::shared_ptr<Logger> _logger;
    const std::filesystem::path _base_dir;
    const InstallerSettings _settings;
    const bool _test_overrides_enabled;
    SessionFacts _facts;
    SessionView _view;
    std::uint64_t _jobs_started = 0;
    std::unique_ptr<WorkerJob> _check;
    std::unique_ptr<WorkerJob> _install;
    // "Auto Install All" logs each step's end; a single install does not.
    bool _log_steps = false;
    // What the game's step of the job under way does: install, repair or update the client.
    ClientRemedy _client_remedy = ClientRemedy::INSTALL;
    // Why the step under way failed, until its end is reported.
    std::string _step_reason;
    // The steps of the install under way that have not ended, in install order: the first is
    // the one running, and Continue goes on with them all.
    std::vector<Requirement> _steps_left;
    // The last count of the running download, for the status line when it is paused.
    qint64 _downloaded = 0;
    qint64 _download_length = 0;
    bool _downloading = false;
    bool _shut_down = false;
    bool _holding_check_reports = false;
    std::vector<std::function<void()>> _held_check_reports;
};

}  // namespace vireth
