/*
 * Copies an archive from a file system path to a download's destination and reports the result as
 * a DownloadOutcome. The bytes move in one pass: each chunk read goes to the partial file and into
 * the SHA-256 hasher. The partial is then closed, its digest tested and only then placed, so bytes
 * that fail the test never take the destination's name. The outer function times and logs the copy
 * and turns exceptions into failures.
 */
#include "engine/transfer/local_archive.h"

#include <chrono>
#include <memory>
#include <vector>

#include "engine/core/file_address.h"
#include "engine/core/file_writer.h"
#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "engine/transfer/downloader.h"
#include "engine/transfer/partial_download.h"
#include "engine/transfer/resume_record.h"
#include "engine/transfer/sha256_hasher.h"
#include "platform/ascii_case.h"
#include "platform/files.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

// Large enough that a share's round trips do not dominate, small enough to tell progress often.
constexpr std::size_t COPY_CHUNK = std::size_t{1} << 20;

// Leaves received and announced as they are, so a failed outcome still tells how far the copy
// came.
void fail(DownloadOutcome& outcome, DownloadFailure failure, std::string error) {
    outcome.failure = failure;
    outcome.error = std::move(error);
}

// File errors caught in here come from writing and count as DISK; one that escapes is reported by
// the caller as LOCAL_SOURCE.
void copy_into(const fs::path& source, const DownloadRequest& request, DownloadOutcome& outcome) {
    platform::ReadOnlyFile input(source);
    // An empty source skips the loop but still passes through close, digest test and place.
    const std::uint64_t total = input.size();
    outcome.announced = static_cast<std::int64_t>(total);
    // Whatever an earlier download kept belongs to another way of getting the file.
    remove_resume_record(request.destination);
    PartialDownload partial(partial_download_path(request.destination));
    Sha256Hasher hasher;
    std::vector<char> buffer(COPY_CHUNK);
    std::uint64_t copied = 0;
    if (request.progress) {
        request.progress(0, static_cast<std::int64_t>(total));
    }
    while (copied < total) {
        // Looked at before each read, not after the last one: a stop that comes once all bytes are
        // copied no longer prevents the placing.
        if (request.stop.stop_requested()) {
            outcome.failure = DownloadFailure::STOPPED;
            return;
        }
        const std::size_t read = input.read_at(copied, buffer.data(), buffer.size());
        // The source became shorter than the size taken at the start; without this test the loop
        // would never end.
        if (read == 0) {
            fail(outcome, DownloadFailure::LOCAL_SOURCE,
                 fmt::format("{} ended after {} of its {} bytes", path_to_utf8(source), copied,
                             total));
            return;
        }
        try {
            partial.write(buffer.data(), read);
        } catch (const fs::filesystem_error& error) {
            fail(outcome, DownloadFailure::DISK, describe_file_error(error));
            return;
        }
        // Hashing the buffer just written saves reading the file back.
        hasher.update(buffer.data(), read);
        copied += read;
        outcome.received = static_cast<std::int64_t>(copied);
        if (request.progress) {
            request.progress(static_cast<std::int64_t>(copied), static_cast<std::int64_t>(total));
        }
    }
    try {
        partial.close();
    } catch (const fs::filesystem_error& error) {
        fail(outcome, DownloadFailure::DISK, describe_file_error(error));
        return;
    }
    // Without a configured digest the copy is placed untested. Lower-casing lets a digest
    // configured in capitals match.
    if (!request.expected_sha256.empty()) {
        const std::string expected = platform::ascii_lower_case(request.expected_sha256);
        const std::string actual = hasher.hex_digest();
        if (expected != actual) {
            fail(outcome, DownloadFailure::CONTENT,
                 fmt::format("SHA-256 mismatch: expected {}, got {}", expected, actual));
            return;
        }
    }
    try {
        partial.place(request.destination);
    } catch (const fs::filesystem_error& error) {
        fail(outcome, DownloadFailure::DISK, describe_file_error(error));
        return;
    }
    get_logger()->info("Copied {} bytes from {}", copied, path_to_utf8(source));
}

}  // namespace

DownloadOutcome copy_local_archive(const fs::path& source, const DownloadRequest& request) {
    DownloadOutcome outcome;
    const auto started = std::chrono::steady_clock::now();
    get_logger()->info("Taking {} from {}", path_to_utf8(request.destination.filename()),
                       path_to_utf8(source));
    try {
        copy_into(source, request, outcome);
    } catch (const fs::filesystem_error& error) {
        fail(outcome, DownloadFailure::LOCAL_SOURCE, describe_file_error(error));
    } catch (...) {
        // Also reached by what a progress callback throws, which keeps the promise that nothing
        // escapes.
        log_exception("Unexpected error copying an archive");
        fail(outcome, DownloadFailure::UNEXPECTED,
             describe_failure(std::current_exception()).description);
    }
    // Set after the try block, so failed and stopped copies carry their time too.
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (outcome.failure == DownloadFailure::STOPPED) {
        get_logger()->info("Copy stopped: {}", path_to_utf8(source));
    } else if (!outcome.success()) {
        get_logger()->error("Could not take the archive from {}: {}", path_to_utf8(source),
                            outcome.error);
    }
    return outcome;
}

}  // namespace vireth
