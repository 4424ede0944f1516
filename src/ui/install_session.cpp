/*
 * Runs the installer's checks and installs on worker threads and turns what they report into one
 * view for the window. The player's calls and the workers' reports change _facts, and _publish
 * derives a new view from it and signals it only when it differs from the last. Each worker is
 * started under its own job number, and a report forwarded from a worker counts only while that
 * number is still the current one. A finished install leads into another check, unless it was a
 * verify or is paused. start() begins the first check, and shut_down() ends the flow for good.
 */
#include "ui/install_session.h"

#include <algorithm>
#include <utility>

#include "engine/client/client_public.h"
#include "engine/core/utf8.h"
#include "engine/requirements/requirements_public.h"
#include "engine/runtime/runtime_public.h"
#include "engine/transfer/transfer_public.h"
#include "platform/platform.h"
#include "ui/auto_install_worker.h"
#include "ui/check_worker.h"
#include "ui/worker_types.h"

namespace vireth {

namespace {

// The result is put into a sentence for the player, so a missing log gives readable words instead
// of an empty path.
std::string log_location() {
    const std::filesystem::path path = log_file_path();
    return path.empty() ? std::string("the log (none could be written)") : path_to_utf8(path);
}

// What a player in a folder they cannot write must know before anything fails there.
std::string unwritable_folder_text(const std::filesystem::path& base_dir) {
    return "This folder cannot be written: " + path_to_utf8(base_dir) +
           ". Move the installer to a folder you own, or run it as administrator. Log: " +
           log_location();
}

}  // namespace

// _test_overrides_enabled is read from _settings, so the header must keep declaring _settings
// before it: members are initialised in the order of their declaration.
InstallSession::InstallSession(std::filesystem::path base_directory, ConfigMap config_map,
                               QObject* parent)
    : QObject(parent),
      _logger(get_logger()),
      _base_dir(std::move(base_directory)),
      _settings(read_settings(config_map)),
      _test_overrides_enabled(_settings.enable_test_overrides) {
    register_worker_types();
    // One limit for every download of the run, whichever worker makes it.
    set_download_rate_limit(_settings.download_rate_limit);
    _facts.log_location = log_location();
    // Set without a signal, as nothing can be connected yet. The window draws this first view
    // itself, and _publish compares the next one with it.
    _view = view_of(_facts);
}

InstallSession::~InstallSession() = default;

void InstallSession::start() {
    // What start-up logged as an error about config.json, the window shows.
    _facts.config_notice = config_file_problem(_base_dir);
    // An unwritable folder is only reported: the check below still runs, so the player sees the
    // notice and the results together.
    if (!platform::can_create_files_in(_base_dir)) {
        _facts.unwritable_notice = unwritable_folder_text(_base_dir);
        _logger->error("The game folder cannot be written: {}", path_to_utf8(_base_dir));
    }
    // No _publish is needed here, since check() publishes and its view then carries both notices.
    check();
}

// Starts a new check worker in place of any earlier one. All connections are made before the
// worker starts, so no early report is missed.
void InstallSession::check() {
    if (_shut_down) {
        return;
    }
    _logger->info("Starting initial system checks...");
    // Checks and installs share this counter, so no two jobs have the same number. With the first
    // check as 1 and an install as 2, the check after it is 3, and a late report of job 1 no
    // longer matches.
    const std::uint64_t job = ++_jobs_started;
    auto worker = std::make_unique<CheckWorker>(_settings, _base_dir);
    const CheckWorker* started = worker.get();
    connect(started, &CheckWorker::results_ready, this, [this, job](const CheckResults& results) {
        // The results are captured by value because the report may be held until long after the
        // signal. The job number is compared when the report finally runs, not when it arrives, so
        // a check replaced in the meantime changes nothing.
        _take_check_report([this, job, results] {
            if (_is_job(_check, job)) {
                report_check_results(results);
            }
        });
    });
    connect(started, &CheckWorker::update_offered, this,
            [this, job](const CheckResult& game_files) {
                _take_check_report([this, job, game_files] {
                    if (_is_job(_check, job)) {
                        report_update_offered(game_files);
                    }
                });
            });
    connect(started, &CheckWorker::update_unanswered, this, [this, job](const QString& reason) {
        _take_check_report([this, job, reason] {
            if (_is_job(_check, job)) {
                report_update_unanswered(reason);
            }
        });
    });
    connect(started, &CheckWorker::archive_found, this,
            [this, job](Requirement requirement, qint64 kept_bytes, qint64 length) {
                _take_check_report([this, job, requirement, kept_bytes, length] {
                    if (_is_job(_check, job)) {
                        report_archive(requirement, kept_bytes, length);
                    }
                });
            });
    // The thread's end takes the same way as the reports. If it overtook results that are held, it
    // would drop _check, and those results would then fail the job test and be lost.
    connect(started, &QThread::finished, this,
            [this, job] { _take_check_report([this, job] { _on_check_thread_ended(job); }); });
    _check = std::make_unique<WorkerJob>(job, std::move(worker));
    // This check asks about a new client again.
    _facts.update_unanswered = false;
    // The check after an install still belongs to it: the buttons wait for its results.
    _facts.activity =
        is_installing(_facts.activity) ? Activity::CHECKING_INSTALL : Activity::CHECKING;
    // Published before the worker starts, so the view already says that a check runs when its
    // first report comes.
    _publish();
    _check->worker().start();
}

void InstallSession::hold_check_reports() {
    _holding_check_reports = true;
}

void InstallSession::release_check_reports() {
    _holding_check_reports = false;
    // A report may start another check, whose own reports then come as they come.
    std::vector<std::function<void()>> held = std::exchange(_held_check_reports, {});
    // The held reports were moved out of the member first, and the flag is already down, so a
    // report that causes further ones does not change the list being walked.
    for (const std::function<void()>& report : held) {
        // A report can lead to the window closing; what is left of the list is then dropped.
        if (_shut_down) {
            return;
        }
        report();
    }
}

void InstallSession::_take_check_report(std::function<void()> report) {
    if (_holding_check_reports) {
        _held_check_reports.push_back(std::move(report));
    } else {
        report();
    }
}

// The normal end of a check as well as its failure. The number test keeps the late end of a
// replaced check from dropping its successor.
void InstallSession::_on_check_thread_ended(std::uint64_t job) {
    if (!_is_job(_check, job) || _shut_down) {
        return;
    }
    // With _check empty, _is_job is false for every number, so nothing more is taken from this
    // worker.
    _check.reset();
    // Normally its results came first; a check that failed without results must not leave the
    // install buttons disabled for good, also when it followed an install.
    if (is_checking(_facts.activity)) {
        _facts.activity = Activity::IDLE;
        _publish();
    }
}

void InstallSession::report_check_results(const CheckResults& results) {
    _logger->info("System checks complete");
    _facts.results = results;
    _facts.cards_show_overrides = false;
    // Results that come while an install worker is busy leave its activity alone; otherwise they
    // would bring the buttons back in the middle of it.
    if (!is_worker_installing(_facts.activity)) {
        _facts.activity = Activity::IDLE;
    }
    // With an error code, exists() returns false on a failure instead of throwing. A record that
    // cannot be looked up therefore counts as absent, and verify_game_files refuses.
    std::error_code no_record;
    _facts.client_recorded = std::filesystem::exists(client_record_path(_base_dir), no_record);
    // An architecture error is neither "ready" nor "missing", so neither line is logged for it.
    // The results are still published, and checks_completed is still sent.
    const bool architecture_failed =
        results[Requirement::ARCHITECTURE].status == CheckStatus::ERROR;
    if (!architecture_failed && all_checks_passed(effective_results(_facts))) {
        _logger->info("All checks passed - transitioning to ready phase");
        _logger->info("Transitioning to ready phase");
        // Nothing is left to name on a status line once the game is ready.
        _facts.failures.clear();
    } else if (!architecture_failed) {
        _logger->info("Some checks missing - showing install buttons");
    }
    _publish();
    emit checks_completed();
}

// Replaces the game's entry in the results already delivered. An offer that comes before them is
// dropped, not kept for later, so the check's results have to be reported first.
void InstallSession::report_update_offered(const CheckResult& game_files) {
    // Only over the whole client the check found, and never under a running install.
    if (!_facts.results || is_installing(_facts.activity) ||
        (*_facts.results)[Requirement::GAME_FILES].status != CheckStatus::OK) {
        return;
    }
    _logger->info("A new game client is offered: {}", game_files.details);
    (*_facts.results)[Requirement::GAME_FILES] = game_files;
    _publish();
}

void InstallSession::report_update_unanswered(const QString& reason) {
    // The worker logged the reason as a warning; the view only says that it could not check.
    _logger->info("The ready page says it could not check for updates ({})", reason.toStdString());
    // Stays set until the next check() clears it.
    _facts.update_unanswered = true;
    _publish();
}

// Collects the requirements in the order of installable_requirements(), which becomes the order of
// the steps. Only MISSING counts: for OK, MISSING, MISSING the list holds the last two, and a
// requirement in ERROR is left out.
void InstallSession::install_all_missing() {
    std::vector<Requirement> missing;
    if (_facts.results) {
        for (const Requirement requirement : installable_requirements()) {
            if ((*_facts.results)[requirement].status == CheckStatus::MISSING) {
                missing.push_back(requirement);
            }
        }
    }
    _start_install("User clicked Auto Install", "Starting auto-install...", std::move(missing),
                   true);
}

void InstallSession::install(Requirement requirement) {
    // Null for a requirement that has no install of its own, which ends the request with a
    // warning.
    const RequirementInstall* install = requirement_info(requirement).install;
    if (!install) {
        _logger->warn("Nothing can be installed for {}", requirement_info(requirement).key);
        return;
    }
    // The game's step says what it will do: download, repair or update the client.
    if (requirement == Requirement::GAME_FILES) {
        const RemedyWords words =
            remedy_words(client_remedy(effective_results(_facts)[requirement]));
        _start_install(words.request_line, words.status, {requirement}, false);
        return;
    }
    _start_install(install->request_line, install->status_text, {requirement}, false);
}

void InstallSession::verify_game_files() {
    // client_recorded is as fresh as the last check's results, which look for the record file each
    // time.
    if (!_facts.client_recorded) {
        _logger->warn("Verify request ignored: no installed client is recorded");
        return;
    }
    _start_install("User clicked Verify Game Files", VERIFY_STATUS_TEXT, {Requirement::GAME_FILES},
                   false, true);
}

// The one way into an install, for a single step, all missing ones, a verify or a continued pause.
// It gives up the old worker, builds and connects the new one, resets what belongs to one install,
// publishes, and only then starts the worker.
void InstallSession::_start_install(const char* request_line, const char* status_text,
                                    std::vector<Requirement> requirements, bool log_steps,
                                    bool verify_only) {
    if (_shut_down) {
        return;
    }
    if (is_checking(_facts.activity)) {
        // The buttons are disabled while a check runs; a click that slipped through acts on
        // results that are about to be replaced.
        _logger->warn("Install request ignored while the system check is running");
        return;
    }
    _logger->info("{}", request_line);
    // Done before the new worker is built, so that the old one has let go of the folder and its
    // kept part first. It also leaves no current install, so late reports of the old one are
    // dropped.
    _install.reset();  // an earlier install's worker, if one still winds down
    // Copied because the list itself is moved into the worker below; the copy becomes _steps_left.
    std::vector<Requirement> steps = requirements;
    const std::uint64_t job = ++_jobs_started;
    auto worker =
        std::make_unique<AutoInstallWorker>(_base_dir, _settings, std::move(requirements));
    // Fixed for the whole install. The game's result may be replaced by report_requirement_checked
    // while the install runs, but the name of a failed step and the pause rule must follow what
    // this worker was told to do.
    _client_remedy = client_remedy(effective_results(_facts)[Requirement::GAME_FILES]);
    worker->set_client_remedy(_client_remedy);
    if (verify_only) {
        worker->verify_client_only();
    }
    const AutoInstallWorker* started = worker.get();
    _forward_install(started, job, &AutoInstallWorker::stage_changed,
                     &InstallSession::report_stage);
    _forward_install(started, job, &AutoInstallWorker::progress, &InstallSession::report_progress);
    _forward_install(started, job, &AutoInstallWorker::status, &InstallSession::report_status);
    _forward_install(started, job, &AutoInstallWorker::step_failed,
                     &InstallSession::report_step_failed);
    _forward_install(started, job, &AutoInstallWorker::step_complete,
                     &InstallSession::report_step_complete);
    _forward_install(started, job, &AutoInstallWorker::requirement_checked,
                     &InstallSession::report_requirement_checked);
    _forward_install(started, job, &AutoInstallWorker::all_complete,
                     &InstallSession::report_install_complete);
    _install = std::make_unique<WorkerJob>(job, std::move(worker));
    _steps_left = std::move(steps);
    _downloading = false;
    _facts.download_pausable = false;
    for (const Requirement requirement : installable_requirements()) {
        // The install takes the kept parts up; their lengths are the archives'.
        if (std::optional<KeptDownload>& kept = _facts.kept_parts[index_of(requirement)]) {
            _facts.archive_lengths[index_of(requirement)] = kept->length;
            kept.reset();
        }
    }
    _log_steps = log_steps;
    _facts.activity = verify_only ? Activity::VERIFYING : Activity::INSTALLING;
    _facts.install_status = status_text;
    _facts.failures.clear();
    _step_reason.clear();
    // Published before the start, so the view shows the install before the worker's first report.
    _publish();
    _install->worker().start();
}

// Notes whether the counts that follow belong to a download, and whether that download may be
// paused.
void InstallSession::report_stage(InstallStage stage) {
    _downloading = stage == InstallStage::DOWNLOADING;
    if (_downloading) {
        // Without this, a pause before the first count would show the figures of the previous
        // archive.
        _downloaded = 0;
        _download_length = 0;
    }
    emit stage_began(stage);
    // An archive's download keeps its part when stopped; an update's reads and pieces do not.
    const bool pausable =
        _downloading && _facts.activity == Activity::INSTALLING && !_steps_left.empty() &&
        (_steps_left.front() != Requirement::GAME_FILES || _client_remedy == ClientRemedy::INSTALL);
    // A verify cannot be paused, because its activity is VERIFYING. With GAME_FILES in front, the
    // download is pausable for the remedy INSTALL but not for a repair or an update; with another
    // requirement in front it is pausable whatever the remedy.
    if (pausable != _facts.download_pausable) {
        _facts.download_pausable = pausable;
        _publish();
    }
}

void InstallSession::report_progress(qint64 current, qint64 total) {
    // Counts of other stages are passed on but not remembered, so the paused text speaks of
    // downloaded bytes only.
    if (_downloading) {
        _downloaded = current;
        _download_length = total;
        if (_facts.activity == Activity::PAUSED && !_steps_left.empty()) {
            // What arrived before the download took the stop is kept too.
            _facts.paused_status = paused_text(_steps_left.front(), current, total);
            _publish();
        }
    }
    emit progressed(current, total);
}

void InstallSession::try_now() {
    _logger->info("User asked to try again now");
    try_again_now();
}

// Leaves _install and _steps_left in place: the stopped worker still has to report its end, and
// continue_install needs the steps.
void InstallSession::pause() {
    if (_facts.activity != Activity::INSTALLING || !_facts.download_pausable || !_install ||
        _steps_left.empty()) {
        _logger->warn("Pause request ignored: no download runs");
        return;
    }
    _logger->info("User paused the download");
    // Has to be set before the stopped worker's reports are handled: report_step_complete and
    // report_install_complete tell a pause from a failure by this activity alone.
    _facts.activity = Activity::PAUSED;
    _facts.download_pausable = false;
    _facts.paused_status = paused_text(_steps_left.front(), _downloaded, _download_length);
    // The player's stop: the download ends and keeps its part and resume record.
    _install->worker().request_stop();
    _publish();
}

void InstallSession::continue_install() {
    if (_facts.activity != Activity::PAUSED) {
        _logger->warn("Continue request ignored: nothing is paused");
        return;
    }
    _logger->info("User continued the download");
    // The steps that failed before the pause are still to be named when the install ends.
    std::vector<StepFailure> earlier_failures = _facts.failures;
    const RequirementInstall& step = *requirement_info(_steps_left.front()).install;
    const char* status_text = _steps_left.front() == Requirement::GAME_FILES
                                  ? remedy_words(_client_remedy).status
                                  : step.status_text;
    _facts.activity = Activity::IDLE;
    // Only the steps that have not ended go to the new worker. If the first of three has ended and
    // the second was paused, it gets the last two.
    _start_install("Continuing the paused install", status_text, _steps_left, _log_steps);
    // _start_install emptied the list, so the earlier failures are put back and published once
    // more.
    _facts.failures = std::move(earlier_failures);
    _publish();
}

void InstallSession::report_status(const QString& text) {
    _facts.install_status = text.toStdString();
    _publish();
}

// Holds the reason until report_step_complete puts it into the failure, so it must come before
// that step's end. The requirement is not needed, as steps run one at a time.
void InstallSession::report_step_failed(Requirement, const QString& reason) {
    _step_reason = reason.toStdString();
}

void InstallSession::report_step_complete(Requirement step, bool success, const QString& error) {
    const char* key = requirement_info(step).key;
    _downloading = false;
    if (!success && _facts.activity == Activity::PAUSED) {
        // Stopped by the pause: no failure, and the step stays to be continued.
        _logger->info("Step paused: {}", key);
        _step_reason.clear();
        return;
    }
    // Moves the next step to the front, where report_stage and pause look for the running one.
    _steps_left.erase(std::remove(_steps_left.begin(), _steps_left.end(), step), _steps_left.end());
    if (_log_steps && success) {
        _logger->info("Step complete: {}", key);
    } else if (_log_steps) {
        _logger->error("Step failed: {} - {}", key, error.toStdString());
    }
    if (!success) {
        std::string name;
        // Only the game's step gets a name here, since it may have been a verify, an install, a
        // repair or an update. Other steps leave the name empty.
        if (step == Requirement::GAME_FILES) {
            name = _facts.activity == Activity::VERIFYING
                       ? VERIFY_FAILED_STEP
                       : remedy_words(_client_remedy).failed_step;
        }
        // The failure carries the reason from report_step_failed; the error text passed to this
        // call goes to the log only.
        _facts.failures.push_back({step, _step_reason, std::move(name)});
    }
    // Cleared after every step, so that one step's reason is not shown for the next.
    _step_reason.clear();
}

void InstallSession::report_requirement_checked(Requirement requirement,
                                                const CheckResult& result) {
    // Before the first check has delivered there is no set of results to write into.
    if (!_facts.results) {
        return;
    }
    (*_facts.results)[requirement] = result;
    _publish();
}

void InstallSession::report_install_complete(bool success) {
    if (_facts.activity == Activity::VERIFYING) {
        // The verify reported the game files as it read them; the other cards stand.
        _logger->info("Verify complete. Success: {}", bool_text(success));
        _facts.activity = Activity::IDLE;
        _publish();
        // No check follows a verify, so it sends the signal itself that otherwise comes from
        // report_check_results.
        emit checks_completed();
        return;
    }
    if (_facts.activity == Activity::PAUSED) {
        _logger->info("Install paused; its download continues when the player asks");
        return;
    }
    _logger->info("Installation complete. Success: {}", bool_text(success));
    // The buttons come back when this check has delivered the results they act on.
    _facts.activity = Activity::CHECKING_INSTALL;
    // check() finds CHECKING_INSTALL and keeps it, so this check still counts as part of the
    // install.
    check();
}

// The overrides are stored even when no results exist yet, and report_check_results then takes
// them into account.
void InstallSession::set_overrides(const OverrideMap& overrides) {
    _facts.overrides = overrides;
    if (!_facts.results) {
        return;  // the check that completes decides by them
    }
    for (const auto& [requirement, mode] : overrides) {
        const char* key = requirement_info(requirement).key;
        if (mode == OverrideMode::FORCE_MISSING) {
            _logger->info("Test override: {} forced to MISSING", key);
        } else {
            _logger->info("Test override cleared for {}", key);
        }
    }
    _facts.cards_show_overrides = true;
    // Asks for the view of the changed facts, because _view is still the old one until _publish
    // runs.
    if (view_of(_facts).phase == UIPhase::READY_PHASE) {
        _logger->info("Transitioning to ready phase");
    }
    _publish();
}

void InstallSession::report_archive(Requirement requirement, qint64 kept_bytes, qint64 length) {
    std::optional<KeptDownload>& kept = _facts.kept_parts[index_of(requirement)];
    // Both figures must be known for a part to count. 300 bytes of 1000 are kept as a part; 300
    // with length 0 clear any earlier part, and the archive's length is stored as 0, not known.
    if (kept_bytes > 0 && length > 0) {
        kept = KeptDownload{kept_bytes, length};
        _logger->info("A part of the {} download is kept: {} of {}",
                      requirement_info(requirement).key,
                      format_size(static_cast<std::uint64_t>(kept_bytes)),
                      format_size(static_cast<std::uint64_t>(length)));
    } else {
        kept.reset();
    }
    _facts.archive_lengths[index_of(requirement)] = length;
    _publish();
}

bool InstallSession::launch_game() {
    _logger->info("User clicked Launch Game");
    // The namespace is needed: the member function of the same name hides the free one.
    if (vireth::launch_game(_base_dir)) {
        _logger->info("Game launched successfully");
        return true;
    }
    _logger->error("Failed to launch game");
    return false;
}

void InstallSession::shut_down() {
    if (_shut_down) {
        return;
    }
    // Set first, so that check() and _start_install refuse from here on and a second call returns
    // at once.
    _shut_down = true;
    _logger->info("Window closing - performing cleanup");
    // Both workers go before the cleanup, which would otherwise remove files while they are still
    // being written.
    _check.reset();
    _install.reset();
    cleanup::full_cleanup(_base_dir, _settings);
    log_shutdown();
}

void InstallSession::_publish() {
    SessionView view = view_of(_facts);
    // Reports may publish as often as they like: when the facts lead to the same view, nothing is
    // sent.
    if (view == _view) {
        return;
    }
    // Stored before the signal, so a slot that reads view() or causes another _publish already
    // meets the new view.
    _view = std::move(view);
    emit view_changed(_view);
}

}  // namespace vireth
