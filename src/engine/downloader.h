#pragma once
// The installation engine's two transfer operations: fetching an archive over HTTPS and
// unpacking a ZIP archive below a folder. Both run on the caller's thread, log every step,
// never let a failure escape and return whether they succeeded.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/download_failure.h"
#include "engine/partial_names.h"
#include "engine/stop_token.h"

namespace vireth {

// (current, total). Downloads: bytes written so far and the announced length (0 when none was
// announced). Extractions: the 1-based number of the entry just extracted and the number of
// entries, folder entries included.
using ProgressCallback = std::function<void(std::int64_t, std::int64_t)>;

inline constexpr std::int64_t DEFAULT_CHUNK_SIZE = 8192;
inline constexpr int DEFAULT_TIMEOUT_SECONDS = 30;
inline constexpr const char* USER_AGENT = "Vireth-Installer/1.0";

// A body whose length the server did not announce could go on until the disk is full; it is
// stopped before it would leave less than this free on the destination's volume.
inline constexpr std::uintmax_t FREE_SPACE_RESERVE = std::uintmax_t{512} * 1024 * 1024;

// Stores the body of a GET for `url` at `dest_path`. The body is written to the temporary
// partial_download_path(dest_path), which replaces the destination in one rename only once the
// whole body has arrived and passed the digest test; a failure, a stop or a mismatch removes
// the temporary and leaves the destination as it was (or absent). The time-out bounds
// connection set-up and each single wait for data, never the whole transfer. `expected_sha256`
// (any letter case) empty means no digest test. The server's certificate is always verified;
// the environment variable SSL_CERT_FILE, when set, names the authority bundle.
// One download, as a value: where from, where to, what digest, how to report and stop.
struct DownloadRequest {
    std::string url;
    std::filesystem::path destination;
    std::string expected_sha256;  // any letter case; empty: no digest test
    ProgressCallback progress;
    StopToken stop;
    int timeout_seconds = DEFAULT_TIMEOUT_SECONDS;
    std::int64_t chunk_size = DEFAULT_CHUNK_SIZE;
};

// Runs the download as download_file describes, and says how it ended: the failure's class, the
// log's message, how much arrived and how long it took, so that the reason reaches the status
// line and the command line, not only the log. A stop is logged at INFO, a failure at ERROR
// with the amount received and the time taken.
DownloadOutcome download(const DownloadRequest& request);

bool download_file(const std::string& url, const std::filesystem::path& dest_path,
                   const ProgressCallback& progress_callback = {},
                   std::int64_t chunk_size = DEFAULT_CHUNK_SIZE,
                   int timeout = DEFAULT_TIMEOUT_SECONDS, std::string_view expected_sha256 = {},
                   StopToken stop = {});

// The bytes this process may still write on the volume that holds `folder`. Tests stand in for
// the system's answer with set_free_space_probe; an empty probe restores it.
using FreeSpaceProbe = std::function<std::uintmax_t(const std::filesystem::path& folder)>;
void set_free_space_probe(FreeSpaceProbe probe);

// Writes every entry of the archive below `target_dir`, never elsewhere, creating the folder
// when missing. Existing files are replaced.
bool extract_zip(const std::filesystem::path& zip_path, const std::filesystem::path& target_dir,
                 const ProgressCallback& progress_callback = {}, StopToken stop = {});

// True when the archive opens and every entry passes its CRC-32 test.
bool verify_zip(const std::filesystem::path& zip_path);

// The entry names in archive order; empty on any failure.
std::vector<std::string> get_zip_contents(const std::filesystem::path& zip_path);

}  // namespace vireth
