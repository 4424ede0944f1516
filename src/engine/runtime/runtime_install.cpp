#include "engine/runtime/runtime_install.h"

#include "engine/core/file_kind.h"
#include "engine/core/file_writer.h"
#include "engine/core/logger.h"
#include "engine/core/own_folders.h"
#include "engine/core/utf8.h"
#include "engine/release/signed_release.h"
#include "engine/runtime/cleanup.h"
#include "engine/runtime/installer_runner.h"
#include "engine/runtime/running_installers.h"
#include "engine/transfer/downloader.h"
#include "engine/zip/zip_extraction.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

constexpr const char* NOT_THE_RELEASE =
    "the downloaded archive is not the one the game's operator released, and nothing was run. "
    "Try again later; if it keeps happening, tell support";

constexpr const char* EXTRACTION_FAILURE_REASON =
    "the downloaded archive could not be unpacked. Try again; the log says what it held";

// "1:23": minutes and seconds, as a clock shows the time taken.
std::string clock_text(std::chrono::seconds time) {
    const auto seconds = time.count() % 60;
    return std::to_string(time.count() / 60) + (seconds < 10 ? ":0" : ":") +
           std::to_string(seconds);
}

class RuntimeInstallation {
public:
    RuntimeInstallation(const RuntimeComponent& component, const fs::path& base_dir,
                        const RuntimeSource& source, const InstallReport& report, StopToken stop)
        : _component(component),
          _base_dir(base_dir),
          _source(source),
          _report(report),
          _stop(std::move(stop)),
          _lines(component.stage_lines) {}

    Outcome run() {
        narrate(&RuntimeStageLines::starting);
        const RuntimeFolder folder = runtime_folder(_base_dir, _source);
        if (!folder.plain) {
            const std::string message = unplain_folder_message(_component, folder);
            get_logger()->error("{}", message);
            return Outcome::failed(message);
        }
        // A digest asked for but unusable must stop the install before anything is fetched:
        // the installer would otherwise run unchecked code elevated.
        if (!_source.digest_error.empty()) {
            get_logger()->error("{}", _source.digest_error);
            return Outcome::failed(_source.digest_error,
                                   _source.digest_error + ". Correct it in config.json");
        }
        if (Outcome waited = wait_for_running_installer(folder.path); !waited.success) {
            return waited;
        }
        const fs::path archive = _base_dir / _component.archive_name;
        narrate(&RuntimeStageLines::downloading);
        begin(InstallStage::DOWNLOADING, _component.download_status);
        DownloadRequest request;
        request.url = _source.url;
        request.local_file = _source.local_file;
        request.destination = archive;
        request.expected_sha256 = _source.expected_sha256;
        request.progress = _report.progress;
        request.status = _report.status;
        request.attempts = _source.attempts;
        request.mirrors = _source.mirrors;
        request.connections = _source.connections;
        request.stop = _stop;
        request.unpack_folder = folder.path;
        const DownloadOutcome fetched = download(request);
        if (!fetched.success()) {
            complain(&RuntimeStageLines::download_failed);
            if (_source.pinned_by_release) {
                if (std::string mismatch =
                        release_mismatch_message(_component.archive_name, fetched);
                    !mismatch.empty()) {
                    get_logger()->error("{}", mismatch);
                    return Outcome::failed(std::move(mismatch), NOT_THE_RELEASE);
                }
            }
            return Outcome::failed(_component.download_failure, player_reason(fetched));
        }
        narrate(&RuntimeStageLines::download_done);
        narrate(&RuntimeStageLines::extracting);
        begin(InstallStage::EXTRACTING, _component.extract_status);
        if (!prepare_folder(folder.path)) {
            return extraction_failed(archive);
        }
        if (const ExtractionResult extracted =
                extract_archive(archive, folder.path, _report.progress, _stop);
            !extracted.success) {
            if (!extracted.space_shortage.empty()) {
                // The archive is sound: once room is made, the next install unpacks it without
                // fetching it again.
                complain(&RuntimeStageLines::extraction_failed);
                keep_downloaded_archive(archive, _source.url, fetched, _source.expected_sha256);
                return Outcome::failed(_component.extract_failure, extracted.space_shortage);
            }
            return extraction_failed(archive);
        }
        narrate(&RuntimeStageLines::extraction_done);
        narrate(&RuntimeStageLines::running);
        begin(InstallStage::RUNNING_INSTALLER, _component.run_status);
        RuntimeInstallerRun installer_run;
        installer_run.each_second = [this](std::chrono::seconds elapsed) {
            show_status(std::string(_component.run_status) + " " + clock_text(elapsed) + " of " +
                        clock_text(std::chrono::seconds(INSTALLER_TIMEOUT_SECONDS)));
        };
        const Outcome installed =
            run_runtime_installer(_component, _base_dir, _source, _stop, installer_run);
        if (!installed.success) {
            if (_lines) {
                // A stop is the player's choice, not a failure of the installer's.
                get_logger()->log(_stop.stop_requested() ? LogLevel::INFO : LogLevel::ERROR,
                                  fmt::format("{}{}", _lines->install_failed, installed.error));
            }
            return installed;
        }
        narrate(&RuntimeStageLines::install_done);
        narrate(&RuntimeStageLines::cleaning_up);
        cleanup::cleanup_runtime(_base_dir, _source, _component);
        narrate(&RuntimeStageLines::cleanup_done);
        return Outcome::ok();
    }

    Outcome unexpected_failure() {
        const std::string text = describe_failure(std::current_exception()).description;
        if (_lines) {
            get_logger()->error("{}{}", _lines->unexpected, text);
        }
        log_exception(_component.exception_label);
        return Outcome::failed(text);
    }

private:
    Outcome extraction_failed(const fs::path& archive) const {
        complain(&RuntimeStageLines::extraction_failed);
        const std::string instead = not_an_archive_reason(archive);
        return Outcome::failed(_component.extract_failure,
                               instead.empty() ? EXTRACTION_FAILURE_REASON : instead);
    }

    void narrate(const char* RuntimeStageLines::*line) const {
        if (_lines) {
            get_logger()->info("{}", _lines->*line);
        }
    }

    // A step the player stopped ended by their choice: said, but no error.
    void complain(const char* RuntimeStageLines::*line) const {
        if (_lines) {
            get_logger()->log(_stop.stop_requested() ? LogLevel::INFO : LogLevel::ERROR,
                              _lines->*line);
        }
    }

    // The batch file runs elevated beside whatever its folder holds, so the folder holds exactly
    // what the archive brings: anything there before goes, and a link there is removed as a
    // link rather than written through.
    bool prepare_folder(const fs::path& folder) const {
        for (const fs::path& batch_path : running_installers::running_below(folder)) {
            get_logger()->error("Cannot replace {}: its installer {} is still running",
                                path_to_utf8(folder), path_to_utf8(batch_path));
            return false;
        }
        try {
            prepare_own_folder(folder);
        } catch (const fs::filesystem_error& failure) {
            get_logger()->error("Cannot prepare {}: {}", path_to_utf8(folder),
                                describe_file_error(failure));
            return false;
        }
        return true;
    }

    // An installer that a stop left running (the window may have closed since, or the installer
    // crashed) may still run from the runtime's folder.
    Outcome wait_for_running_installer(const fs::path& folder) const {
        const std::vector<fs::path> running = running_installers::running_below(folder);
        if (running.empty()) {
            return Outcome::ok();
        }
        get_logger()->info("Waiting for {} to finish: it is still running from an earlier run",
                           path_to_utf8(running.front()));
        show_status(_component.waiting_status);
        if (running_installers::wait_until_none_below(
                folder, std::chrono::seconds(INSTALLER_TIMEOUT_SECONDS), _stop)) {
            return Outcome::ok();
        }
        if (_stop.stop_requested()) {
            get_logger()->info("{}", _component.stopped_line);
            return Outcome::failed(_component.stopped_line);
        }
        const std::string message = std::string(_component.failure_prefix) +
                                    ": the installer of an earlier run is still running";
        get_logger()->error("{}", message);
        return Outcome::failed(message);
    }

    void show_status(const std::string& status_text) const {
        if (_report.status) {
            _report.status(status_text);
        }
    }

    void begin(InstallStage stage, const char* status_text) const {
        if (_report.stage_begins) {
            _report.stage_begins(stage, status_text);
        }
    }

    const RuntimeComponent& _component;
    const fs::path& _base_dir;
    const RuntimeSource& _source;
    const InstallReport& _report;
    StopToken _stop;
    const RuntimeStageLines* _lines;
};

}  // namespace

Outcome install_runtime(const RuntimeComponent& component, const fs::path& base_dir,
                        const RuntimeSource& source, const InstallReport& report, StopToken stop) {
    RuntimeInstallation installation(component, base_dir, source, report, std::move(stop));
    try {
        return installation.run();
    } catch (...) {
        return installation.unexpected_failure();
    }
}

}  // namespace vireth
