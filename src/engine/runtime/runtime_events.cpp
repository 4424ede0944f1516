#include "engine/runtime/runtime_events.h"

#include "engine/core/logger.h"
#include "engine/core/utf8.h"

namespace vireth {

void log_installation_start(const std::filesystem::path& batch_path) {
    get_logger()->info("Running installer: {}", path_to_utf8(batch_path));
}

void log_installation_complete(const std::filesystem::path& batch_path, std::int64_t exit_code,
                               std::string_view output) {
    if (exit_code == 0) {
        get_logger()->info("Installation complete: {} (exit code: {})", path_to_utf8(batch_path),
                           exit_code);
        return;
    }
    get_logger()->error("Installation failed: {} (exit code: {})", path_to_utf8(batch_path),
                        exit_code);
    if (!output.empty()) {
        get_logger()->error("Output: {}", output);
    }
}

void log_cleanup(const std::filesystem::path& path, bool success) {
    if (success) {
        get_logger()->info("Removed: {}", path_to_utf8(path));
    } else {
        get_logger()->warn("Failed to remove: {}", path_to_utf8(path));
    }
}

}  // namespace vireth
