#pragma once
// The installation engine's two transfer operations: fetching an archive over HTTPS and
// unpacking a ZIP archive below a folder. Both run on the caller's thread, log every step,
// never let a failure escape and return whether they succeeded.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/free_space.h"
#include "engine/core/progress.h"
#include "engine/core/stop_token.h"
#include "engine/transfer/download_failure.h"
#include "engine/transfer/partial_names.h"
#include "engine/transfer/transfer_request.h"
#include "engine/zip/zip_extraction.h"

namespace vireth {

inline constexpr std::int64_t DEFAULT_CHUNK_SIZE = 8192;

// A body whose length the server did not announce could go on until the disk is full; it is
// stopped before it would leave less than this free on the destination's volume.
inline constexpr std::uintmax_t FREE_SPACE_RESERVE = std::uintmax_t{512} * 1024 * 1024;

// How many connections a large download takes at once where the server allows it (config.json's
// download_connections), and the most it is allowed: more would ask much of a server for little.
inline constexpr int DEFAULT_DOWNLOAD_CONNECTIONS = 4;
inline constexpr int MAX_DOWNLOAD_CONNECTIONS = 16;

// One download of a whole file, as a value: the fetch (with neither a range nor a version of its
// own: the whole file, of whichever version the server has), and where it goes, what digest it
// must have and how its progress is reported.
struct DownloadRequest : TransferRequest {
    std::filesystem::path destination;
    std::string expected_sha256;  // any letter case; empty: no digest test
    ProgressCallback progress;
    // How much arrives between two progress reports (and two looks at the stop).
    std::int64_t chunk_size = DEFAULT_CHUNK_SIZE;
    // Set: the file is taken from here instead of the URL (local_archive.h), which then only
    // names it.
    std::filesystem::path local_file;
    // Where the archive is unpacked once it has arrived, when it is: before the first byte of
    // the body, the server is asked for the archive's length and directory, and a disk without
    // room for what is still to come of the archive and for what it unpacks to is refused.
    // Empty: room for the archive alone is checked, from the length its answer announces. A
    // local file is not asked about.
    std::filesystem::path unpack_folder;
    // How many connections a large file from a server that takes ranges comes over at once, in
    // pieces (parallel_download.h); 1, and any file too small to gain from it, takes one.
    // Values outside 1..MAX_DOWNLOAD_CONNECTIONS are taken as the nearest of those.
    int connections = 1;
};

// Stores the body of a GET for the request's URL at its destination. The body is written to
// partial_download_path(destination), which replaces the destination in one rename only once
// the whole body has arrived and passed the digest test, so the destination stays as it was
// until then. The time-out bounds connection set-up and each single wait for data, never the
// whole transfer. The server's certificate is always verified; the environment variable
// SSL_CERT_FILE, when set, names the authority bundle.
//
// A fault that may pass is tried again, up to `attempts` tries, and a try after the first asks
// only for the rest (Range with If-Range); a 200 instead starts the file again, so two versions
// are never spliced. A stop, or a failure whose kept bytes are worth continuing, leaves the
// partial with a record of its URL and version (resume_record.h), and the next download of the
// same URL to the same place continues it, in this run or a later one. Any other failure, and a
// destination volume too small for what is still to come (refused before the body is read),
// leave nothing behind. A part kept whole (keep_downloaded_archive) is taken as it is, without
// a byte fetched, once its digest matches and the server still offers that version and length.
//
// Says how it ended: the failure's class, the log's message, how much arrived, how long it took
// and how many tries it made, so that the reason reaches the status line and the command line.
// A stop is logged at INFO; each failed try at WARNING; the last failure at ERROR. A request
// that names a range or a version, or no positive chunk size or time-out, is a fault of the
// installer's own (UNEXPECTED).
DownloadOutcome download(const DownloadRequest& request);

// Puts an archive that download() stored back as a kept part, with the record of its URL,
// version and length, so that the next download of the URL to `destination` takes it without
// fetching it again: for an archive that arrived whole but could not be unpacked for lack of
// room. As with any kept part, that needs its digest: a configured one (`expected_sha256`), or
// the one the download took (`fetched.sha256`), recorded as the installer's own part
// (kept_download.h). Without either, or without a version the server named, the archive is
// removed instead, since a later download could not tell its bytes from planted ones. Never
// throws; says whether it kept the archive.
bool keep_downloaded_archive(const std::filesystem::path& destination, const std::string& url,
                             const DownloadOutcome& fetched, std::string_view expected_sha256);

// The same, tried once: true when the whole body was stored (and matched the digest).
bool download_file(const std::string& url, const std::filesystem::path& dest_path,
                   const ProgressCallback& progress_callback = {},
                   std::int64_t chunk_size = DEFAULT_CHUNK_SIZE,
                   int timeout = DEFAULT_TIMEOUT_SECONDS, std::string_view expected_sha256 = {},
                   StopToken stop = {});

}  // namespace vireth
