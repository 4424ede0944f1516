#include "engine/runtime/cleanup.h"

#include <chrono>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "engine/client/client_files.h"
#include "engine/client/client_placement.h"
#include "engine/core/logger.h"
#include "engine/core/own_folders.h"
#include "engine/core/utf8.h"
#include "engine/runtime/running_installers.h"
#include "engine/runtime/runtime_events.h"
#include "engine/transfer/partial_names.h"
#include "engine/transfer/resume_record.h"
#include "platform/platform.h"

namespace vireth::cleanup {

namespace {

namespace fs = std::filesystem;

void remove_file(const fs::path& path) {
    if (!platform::is_regular_file_itself(path)) {
        return;  // missing, a folder of that name, or a link: not ours to delete
    }
    std::error_code error;
    if (fs::remove(path, error)) {
        log_cleanup(path, true);
        return;
    }
    get_logger()->warn("Failed to remove {}: {}", path_to_utf8(path), error.message());
    log_cleanup(path, false);
}

// Why the part of a download kept beside `archive` is no longer worth continuing; empty while
// it is: a record names the address it came from (`url`, or any when empty), and it is younger
// than RESUMABLE_FOR.
std::string why_not_resumable(const fs::path& archive, const std::string& url) {
    const std::optional<ResumeRecord> record = read_resume_record(archive);
    if (!record) {
        return "nothing records where it came from";
    }
    if (!url.empty() && record->url != url) {
        return "its download's address has changed";
    }
    const auto age = resume_record_age(archive);
    if (!age || *age >= RESUMABLE_FOR) {
        return "it is older than 7 days";
    }
    return {};
}

// An archive, and the part of its download kept beside it unless that part may still be
// continued from (`url` is the archive's configured address, or empty when not known).
void remove_archive(const fs::path& path, const std::string& url = {}) {
    remove_file(path);
    const fs::path partial = partial_download_path(path);
    if (!platform::is_regular_file_itself(partial)) {
        remove_resume_record(path);
        return;
    }
    if (const std::string reason = why_not_resumable(path, url); !reason.empty()) {
        get_logger()->info("Not keeping {}: {}", path_to_utf8(partial), reason);
        remove_file(partial);
        remove_resume_record(path);
        return;
    }
    get_logger()->info("Keeping {} to continue its download", path_to_utf8(partial));
}

// "2 items are left, among them: a.dll, sub": what a removal could not take away.
std::string describe_leftovers(const fs::path& folder) {
    constexpr std::size_t NAMED = 3;
    std::vector<std::string> names;
    std::size_t count = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (++count <= NAMED) {
            names.push_back(path_to_utf8(entry->path().lexically_relative(folder)));
        }
    }
    std::string text = fmt::format("{} {} left", count, count == 1 ? "item is" : "items are");
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? ", among them: " : ", ") + names[i];
    }
    return text;
}

// Best effort: whatever cannot be removed stays, and the log says what. Links and junctions are
// removed as links; their targets are never entered.
void remove_folder(const fs::path& folder) {
    if (remove_folder_tree(folder)) {
        log_cleanup(folder, true);
        return;
    }
    get_logger()->warn("Failed to remove {}: {}", path_to_utf8(folder), describe_leftovers(folder));
}

void remove_runtime_folder(const RuntimeFolder& folder) {
    if (!is_folder_itself(folder.path)) {
        return;
    }
    if (folder.plain) {
        remove_folder(folder.path);
        return;
    }
    get_logger()->warn("Skipping cleanup of unexpected folder: {}", path_to_utf8(folder.path));
}

// A stop ends only the wait for a runtime's batch file, which runs on: its folder and archive
// stay while it runs, and a later cleanup (at the latest the next run's) removes them.
bool installer_still_running(const RuntimeFolder& folder, const fs::path& archive,
                             std::chrono::steady_clock::time_point wait_until) {
    if (!folder.plain) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(
        wait_until > now ? wait_until - now : std::chrono::steady_clock::duration::zero());
    if (running_installers::wait_until_none_below(folder.path, limit)) {
        return false;
    }
    for (const fs::path& batch_path : running_installers::running_below(folder.path)) {
        get_logger()->warn("Leaving {} and {}: its installer {} is still running",
                           path_to_utf8(folder.path), path_to_utf8(archive),
                           path_to_utf8(batch_path));
    }
    return true;
}

void clean_runtime(const fs::path& base_dir, const RuntimeSource& source,
                   const RuntimeComponent& component,
                   std::chrono::steady_clock::time_point wait_until) {
    const RuntimeFolder folder = runtime_folder(base_dir, source);
    const fs::path archive = base_dir / component.archive_name;
    if (installer_still_running(folder, archive, wait_until)) {
        return;
    }
    remove_archive(archive, source.url);
    remove_runtime_folder(folder);
}

}  // namespace

void cleanup_runtime(const fs::path& base_dir, const RuntimeSource& source,
                     const RuntimeComponent& component) {
    clean_runtime(base_dir, source, component, std::chrono::steady_clock::now());
}

void cleanup_vcredist(const fs::path& base_dir, const InstallerSettings& settings) {
    cleanup_runtime(base_dir, settings.vcredist, VCREDIST_RUNTIME);
}

void cleanup_directx(const fs::path& base_dir, const InstallerSettings& settings) {
    cleanup_runtime(base_dir, settings.directx, DIRECTX_RUNTIME);
}

void cleanup_client_zip(const fs::path& base_dir) {
    remove_archive(base_dir / CLIENT_ARCHIVE_NAME);
}

void cleanup_client_zip(const fs::path& base_dir, const ClientSource& source) {
    remove_archive(base_dir / CLIENT_ARCHIVE_NAME, source.url);
}

PlacementRecovery recover_interrupted_placement(const fs::path& base_dir) {
    return recover_client_placement(
        base_dir / CLIENT_STAGING_FOLDER_NAME / CLIENT_PLACEMENT_JOURNAL, base_dir);
}

void cleanup_client_staging(const fs::path& base_dir) {
    const fs::path staging = base_dir / CLIENT_STAGING_FOLDER_NAME;
    if (!is_folder_itself(staging)) {
        return;
    }
    // The originals a move set aside live here until the move is finished or undone.
    if (recover_interrupted_placement(base_dir) == PlacementRecovery::FAILED) {
        get_logger()->warn("Leaving {}: it holds what undoing an interrupted move needs",
                           path_to_utf8(staging));
        return;
    }
    remove_folder(staging);
}

void full_cleanup(const fs::path& base_dir, const InstallerSettings& settings,
                  std::chrono::milliseconds installer_grace) {
    get_logger()->info("Running full cleanup...");
    const auto wait_until = std::chrono::steady_clock::now() + installer_grace;
    for (const RuntimeComponent* component : runtime_components()) {
        clean_runtime(base_dir, source_of(settings, *component), *component, wait_until);
    }
    cleanup_client_zip(base_dir, settings.client);
    cleanup_client_staging(base_dir);
    get_logger()->info("Cleanup complete");
}

std::vector<fs::path> get_cleanup_targets(const fs::path& base_dir,
                                          const InstallerSettings& settings) {
    std::vector<fs::path> targets;
    // A part that may still be continued is no leftover.
    const auto add_archive = [&targets](const fs::path& archive, const std::string& url) {
        if (platform::is_regular_file_itself(archive)) {
            targets.push_back(archive);
        }
        const fs::path partial = partial_download_path(archive);
        if (platform::is_regular_file_itself(partial) && !why_not_resumable(archive, url).empty()) {
            targets.push_back(partial);
        }
    };
    for (const RuntimeComponent* component : runtime_components()) {
        const RuntimeSource& source = source_of(settings, *component);
        add_archive(base_dir / component->archive_name, source.url);
        if (const RuntimeFolder folder = runtime_folder(base_dir, source);
            is_folder_itself(folder.path)) {
            targets.push_back(folder.path);
        }
    }
    add_archive(base_dir / CLIENT_ARCHIVE_NAME, settings.client.url);
    if (const fs::path staging = base_dir / CLIENT_STAGING_FOLDER_NAME; is_folder_itself(staging)) {
        targets.push_back(staging);
    }
    return targets;
}

bool has_temp_files(const fs::path& base_dir, const InstallerSettings& settings) {
    return !get_cleanup_targets(base_dir, settings).empty();
}

}  // namespace vireth::cleanup
