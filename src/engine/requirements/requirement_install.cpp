#include "engine/requirements/requirement_install.h"

#include "engine/client/client_record.h"
#include "engine/client/client_setup.h"
#include "engine/client/client_update.h"
#include "engine/core/config_keys.h"
#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "engine/requirements/signed_sources.h"
#include "engine/runtime/runtime_install.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

Outcome install_game_client(const ClientSource& source, const fs::path& base_dir,
                            const InstallReport& report, StopToken stop,
                            const ReleaseManifest* release) {
    // A digest asked for but unusable stops the install before anything is fetched.
    if (!source.digest_error.empty()) {
        get_logger()->error("{}", source.digest_error);
        return Outcome::failed(source.digest_error,
                               source.digest_error + ". Correct it in config.json");
    }
    if (has_recorded_client(base_dir)) {
        return update_client_reporting(source, base_dir, report, std::move(stop), release);
    }
    return install_client_reporting(source, base_dir, report, std::move(stop), release);
}

const char* digest_key_of(Requirement requirement) {
    switch (requirement) {
        case Requirement::VC_RUNTIME:
            return config_keys::VCREDIST_ZIP_SHA256;
        case Requirement::DIRECTX:
            return config_keys::DIRECTX_ZIP_SHA256;
        default:
            return config_keys::CLIENT_ZIP_SHA256;
    }
}

// The source's archive taken from the source folder when that holds it under its own name; a
// `file:` address of its own wins. What the folder lacks is downloaded as usual.
template <typename Source>
Source taking_from_source_folder(Source source, const InstallerSettings& settings,
                                 const fs::path& base_dir, const char* archive_name) {
    if (!settings.source_folder.empty() && source.local_file.empty()) {
        source.local_file =
            archive_in_source_folder(settings.source_folder, base_dir, archive_name);
    }
    return source;
}

void begin_stage(const InstallReport& report, InstallStage stage, const char* status_text) {
    if (report.stage_begins) {
        report.stage_begins(stage, status_text);
    }
}

}  // namespace

fs::path archive_in_source_folder(const fs::path& folder, const fs::path& base_dir,
                                  const char* archive_name) {
    const fs::path candidate = base_dir / folder / archive_name;
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) {
        return candidate;
    }
    get_logger()->info("{} is not in the source folder {}; downloading it", archive_name,
                       path_to_utf8(candidate.parent_path()));
    return {};
}

Outcome install_requirement(Requirement requirement, const fs::path& base_dir,
                            const InstallerSettings& settings, const InstallReport& report,
                            StopToken stop) {
    const RequirementInfo& info = requirement_info(requirement);
    try {
        if (!info.install) {
            return Outcome::failed(std::string("Nothing can be installed for ") + info.key);
        }
        // With the operator's key, the release is judged before anything is fetched, and the
        // archive is then held to its digest: nothing runs or moves that the operator did not
        // sign, whoever serves the archive (a mirror, a source folder, a proxy).
        std::optional<ReleaseManifest> release;
        if (releases_are_signed()) {
            SignedRelease fetched =
                fetch_release_for(settings.client, base_dir, stop, report.status);
            if (!fetched.outcome.success) {
                return fetched.outcome;
            }
            release = std::move(fetched.manifest);
        }
        const auto pinned = [&](auto source) {
            if (release) {
                if (Outcome held = pin_to_release(source, *release, info.install->archive_name,
                                                  digest_key_of(requirement));
                    !held.success) {
                    return std::pair{source, held};
                }
            }
            return std::pair{source, Outcome::ok()};
        };
        if (info.install->runtime) {
            const RuntimeComponent& runtime = *info.install->runtime;
            const auto [source, held] = pinned(taking_from_source_folder(
                source_of(settings, runtime), settings, base_dir, info.install->archive_name));
            if (!held.success) {
                return held;
            }
            return install_runtime(runtime, base_dir, source, report, std::move(stop));
        }
        const auto [source, held] = pinned(taking_from_source_folder(
            settings.client, settings, base_dir, info.install->archive_name));
        if (!held.success) {
            return held;
        }
        return install_game_client(source, base_dir, report, std::move(stop),
                                   release ? &*release : nullptr);
    } catch (...) {
        log_exception("Client installation error");
        return Outcome::failed(describe_failure(std::current_exception()).description);
    }
}

Outcome install_client_reporting(const ClientSource& source, const fs::path& base_dir,
                                 const InstallReport& report, StopToken stop,
                                 const ReleaseManifest* release) {
    const RequirementInstall& install = *requirement_info(Requirement::GAME_FILES).install;
    // The unpacking follows the download inside one engine call; its first report marks the
    // change of stage.
    bool extracting = false;
    const ProgressCallback extract_progress = [&](std::int64_t current, std::int64_t total) {
        if (!extracting) {
            extracting = true;
            begin_stage(report, InstallStage::EXTRACTING, install.extract_status);
        }
        if (report.progress) {
            report.progress(current, total);
        }
    };
    client_setup::ClientDownloadOptions options;
    options.attempts = source.attempts;
    options.mirrors = source.mirrors;
    options.connections = source.connections;
    options.status = report.status;
    options.local_file = source.local_file;
    options.release = release;
    begin_stage(report, InstallStage::DOWNLOADING, install.download_status);
    return client_setup::install_client(source.url, base_dir, report.progress, extract_progress,
                                        source.expected_sha256, std::move(stop), options);
}

Outcome update_client_reporting(const ClientSource& source, const fs::path& base_dir,
                                const InstallReport& report, StopToken stop,
                                const ReleaseManifest* release) {
    // Reading the files and fetching what differs keep the step's own words on the status
    // line ("Repairing game files...", "Updating game client..."), each counting its bytes;
    // unpacking and moving say what they do.
    ClientWorkReport work;
    work.stage_begins = [&report](ClientStage stage, const std::string& text) {
        switch (stage) {
            case ClientStage::VERIFYING:
            case ClientStage::FETCHING:
                begin_stage(report, InstallStage::DOWNLOADING, "");
                break;
            case ClientStage::UNPACKING:
                begin_stage(report, InstallStage::EXTRACTING, text.c_str());
                break;
            case ClientStage::PLACING:
                if (report.status) {
                    report.status(text);
                }
                break;
        }
    };
    work.progress = report.progress;
    work.verify_progress = [&report](const VerifyProgress& progress) {
        if (report.progress) {
            report.progress(static_cast<std::int64_t>(progress.bytes_done),
                            static_cast<std::int64_t>(progress.byte_count));
        }
    };
    work.status = report.status;
    ClientRepairOptions options;
    options.attempts = source.attempts;
    options.mirrors = source.mirrors;
    options.connections = source.connections;
    options.expected_sha256 = source.expected_sha256;
    options.release = release;
    // Every file is read for its CRC-32: a file damaged in place keeps its size, and the player
    // who asks for a repair or an update wants a client that is whole afterwards. It costs
    // about the time of reading the client once.
    options.read_every_file = true;
    return update_client(source.url, base_dir, work, options, std::move(stop));
}

}  // namespace vireth
