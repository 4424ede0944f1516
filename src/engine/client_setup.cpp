#include "engine/client_setup.h"

#include <system_error>

#include "engine/logger.h"
#include "engine/utf8.h"

namespace vireth::client_setup {

namespace fs = std::filesystem;

namespace {

fs::path archive_path(const fs::path& base_dir) {
    return base_dir / CLIENT_ARCHIVE_NAME;
}

Outcome run_steps(const std::string& url, const fs::path& base_dir,
                  const ProgressCallback& download_progress,
                  const ProgressCallback& extract_progress, std::string_view expected_sha256,
                  StopToken stop) {
    get_logger()->info("Step 1/4: Downloading client...");
    if (Outcome download = download_client(url, base_dir, download_progress, expected_sha256, stop);
        !download.success) {
        return Outcome::failed("Download failed: " + download.error);
    }
    get_logger()->info("Step 2/4: Extracting client...");
    if (Outcome extraction = extract_client(base_dir, extract_progress, stop);
        !extraction.success) {
        cleanup_client_zip(base_dir);
        return Outcome::failed("Extraction failed: " + extraction.error);
    }
    get_logger()->info("Step 3/4: Verifying installation...");
    if (!verify_client(base_dir)) {
        cleanup_client_zip(base_dir);
        return Outcome::failed("Verification failed: main.exe not found");
    }
    get_logger()->info("Step 4/4: Cleaning up...");
    cleanup_client_zip(base_dir);
    get_logger()->info("Client installation complete!");
    return Outcome::ok();
}

}  // namespace

Outcome install_client(const std::string& url, const fs::path& base_dir,
                       const ProgressCallback& download_progress,
                       const ProgressCallback& extract_progress, std::string_view expected_sha256,
                       StopToken stop) {
    get_logger()->info("Starting client installation...");
    try {
        return run_steps(url, base_dir, download_progress, extract_progress, expected_sha256, stop);
    } catch (...) {
        log_exception("Client installation error");
        cleanup_client_zip(base_dir);
        return Outcome::failed(describe_failure(std::current_exception()).description);
    }
}

Outcome download_client(const std::string& url, const fs::path& base_dir,
                        const ProgressCallback& progress_callback, std::string_view expected_sha256,
                        StopToken stop) {
    get_logger()->info("Downloading game client from: {}", url);
    const fs::path zip_path = archive_path(base_dir);
    if (download_file(url, zip_path, progress_callback, DEFAULT_CHUNK_SIZE, DEFAULT_TIMEOUT_SECONDS,
                      expected_sha256, stop)) {
        get_logger()->info("Client download complete: {}", path_to_utf8(zip_path));
        return Outcome::ok();
    }
    get_logger()->error("Failed to download game client");
    return Outcome::failed("Failed to download game client");
}

Outcome extract_client(const fs::path& base_dir, const ProgressCallback& progress_callback,
                       StopToken stop) {
    const fs::path zip_path = archive_path(base_dir);
    std::error_code error;
    if (!fs::exists(zip_path, error)) {
        const std::string message = "Client ZIP not found: " + path_to_utf8(zip_path);
        get_logger()->error("{}", message);
        return Outcome::failed(message);
    }
    get_logger()->info("Extracting client to: {}", path_to_utf8(base_dir));
    if (extract_zip(zip_path, base_dir, progress_callback, stop)) {
        get_logger()->info("Client extraction complete");
        return Outcome::ok();
    }
    get_logger()->error("Failed to extract game client");
    return Outcome::failed("Failed to extract game client");
}

bool verify_client(const fs::path& base_dir) {
    const fs::path executable = base_dir / GAME_EXECUTABLE_NAME;
    std::error_code error;
    if (fs::exists(fs::symlink_status(executable, error))) {
        get_logger()->info("Verified: {}", path_to_utf8(executable));
        return true;
    }
    get_logger()->error("main.exe not found after extraction: {}", path_to_utf8(executable));
    return false;
}

bool cleanup_client_zip(const fs::path& base_dir) {
    const fs::path zip_path = archive_path(base_dir);
    std::error_code error;
    // Looks at the entry itself, so a link whose target is gone still counts as present and is
    // removed. Having nothing to remove is a success, which makes repeated calls harmless.
    if (!fs::exists(fs::symlink_status(zip_path, error))) {
        return true;
    }
    if (fs::remove(zip_path, error)) {
        get_logger()->info("Removed: {}", path_to_utf8(zip_path));
        return true;
    }
    // fs::remove can return false without setting an error, when the file has vanished since the
    // test above; the fallback text covers that case.
    get_logger()->error("Failed to remove {}: {}", path_to_utf8(zip_path),
                        error ? error.message() : std::string("not removed"));
    return false;
}

}  // namespace vireth::client_setup
