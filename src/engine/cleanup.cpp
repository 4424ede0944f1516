/*
 * Deletes leftover downloads and unpacked runtime folders, judging each path by what stands there
 * itself and never by what a link points to. Each runtime pairs a fixed archive name with a folder
 * whose name comes from the configuration, so only the folder's name has to prove itself before
 * anything below it is deleted. The listing applies the same tests of kind as the removal, but
 * changes nothing on disk.
 */
#include "engine/cleanup.h"

#include <string>
#include <system_error>

#include "engine/logger.h"
#include "engine/utf8.h"
#include "platform/platform.h"

namespace vireth::cleanup {

namespace {

namespace fs = std::filesystem;

// The folder's name is looked up in the configuration under `folder_key`, with `default_folder`
// handed along as the fallback; the archive's name cannot be configured.
struct RuntimeTarget {
    const char* archive_name;
    const char* folder_key;
    const char* default_folder;
};

constexpr RuntimeTarget VCREDIST{"vcredist.zip", "vcredist_folder_name", "vcredist"};
constexpr RuntimeTarget DIRECTX{"directx.zip", "directx_folder_name", "directx"};
constexpr const char* CLIENT_ARCHIVE = "virethclient.zip";

// symlink_status does not follow a link, and junctions are asked about separately. A missing path
// or a failed query yields a status that is not a regular file, so both answer false.
bool is_regular_file_itself(const fs::path& path) {
    std::error_code error;
    return !platform::is_link_or_junction(path) &&
           fs::is_regular_file(fs::symlink_status(path, error));
}

bool is_folder_itself(const fs::path& path) {
    std::error_code error;
    return !platform::is_link_or_junction(path) &&
           fs::is_directory(fs::symlink_status(path, error));
}

void remove_archive(const fs::path& path) {
    if (!is_regular_file_itself(path)) {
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

// Best effort: whatever cannot be removed stays, silently. Links and junctions are removed as
// links; their targets are never entered.
void remove_tree_without_following_links(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        // Decided per child on the entry itself: only a real folder is entered, while a link to a
        // folder goes to the plain remove below, which deletes the link.
        const fs::path child = entry->path();
        if (is_folder_itself(child)) {
            remove_tree_without_following_links(child);
        } else {
            // Kept apart from `error`, which the loop's condition tests: one child that cannot be
            // deleted must not end the walk over its siblings.
            std::error_code ignored;
            fs::remove(child, ignored);
        }
    }
    std::error_code ignored;
    // Succeeds only if the folder is empty by now, so anything that stayed inside keeps its
    // parents too.
    fs::remove(folder, ignored);
}

fs::path runtime_folder(const fs::path& base_dir, const ConfigMap& config,
                        const RuntimeTarget& target) {
    return base_dir / utf8_to_path(config_text(config, target.folder_key, target.default_folder));
}

void remove_runtime_folder(const fs::path& base_dir, const ConfigMap& config,
                           const RuntimeTarget& target) {
    const std::string name = config_text(config, target.folder_key, target.default_folder);
    const fs::path folder = base_dir / utf8_to_path(name);
    if (!is_folder_itself(folder)) {
        return;
    }
    // The name is configured text, so it must be one component that survives the conversion to a
    // path unchanged. An empty name would make `folder` the base directory itself, and "../other"
    // would leave it; both are refused here, before the recursive removal.
    if (is_plain_component(name) && path_to_utf8(folder.filename()) == name) {
        remove_tree_without_following_links(folder);
        log_cleanup(folder, true);
        return;
    }
    get_logger()->warn("Skipping cleanup of unexpected folder: {}", path_to_utf8(folder));
}

void clean_runtime(const fs::path& base_dir, const ConfigMap& config, const RuntimeTarget& target) {
    remove_archive(base_dir / target.archive_name);
    remove_runtime_folder(base_dir, config, target);
}

}  // namespace

bool is_plain_component(std::string_view name) {
    // The colon matters on Windows: joining a name such as "D:x" to a path can replace the path
    // instead of extending it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string_view::npos;
}

void cleanup_vcredist(const fs::path& base_dir, const ConfigMap& config) {
    clean_runtime(base_dir, config, VCREDIST);
}

void cleanup_directx(const fs::path& base_dir, const ConfigMap& config) {
    clean_runtime(base_dir, config, DIRECTX);
}

void cleanup_client_zip(const fs::path& base_dir) {
    remove_archive(base_dir / CLIENT_ARCHIVE);
}

void full_cleanup(const fs::path& base_dir, const ConfigMap& config) {
    get_logger()->info("Running full cleanup...");
    cleanup_vcredist(base_dir, config);
    cleanup_directx(base_dir, config);
    cleanup_client_zip(base_dir);
    get_logger()->info("Cleanup complete");
}

std::vector<fs::path> get_cleanup_targets(const fs::path& base_dir, const ConfigMap& config) {
    std::vector<fs::path> targets;
    const auto add_archive = [&](const fs::path& path) {
        if (is_regular_file_itself(path)) {
            targets.push_back(path);
        }
    };
    const auto add_folder = [&](const RuntimeTarget& target) {
        const fs::path folder = runtime_folder(base_dir, config, target);
        if (is_folder_itself(folder)) {
            targets.push_back(folder);
        }
    };
    // Keep this order in step with full_cleanup: each runtime's archive, then its folder, and the
    // client archive last.
    add_archive(base_dir / VCREDIST.archive_name);
    add_folder(VCREDIST);
    add_archive(base_dir / DIRECTX.archive_name);
    add_folder(DIRECTX);
    add_archive(base_dir / CLIENT_ARCHIVE);
    return targets;
}

bool has_temp_files(const fs::path& base_dir, const ConfigMap& config) {
    return !get_cleanup_targets(base_dir, config).empty();
}

}  // namespace vireth::cleanup
