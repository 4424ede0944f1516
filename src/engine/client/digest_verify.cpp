/*
 * Checks an installed client's files against the SHA-256 digests kept in its record and gives back
 * which are missing or damaged. The quick check runs first; the files it passes go, largest first,
 * to a few worker threads that take them through one atomic counter. Workers share results through
 * atomic counters and a list under a mutex, while the caller's thread reports progress. The list
 * is read after the threads are joined and merged with the quick check's faults in record order. A
 * record without digests goes to the CRC-32 check.
 */
#include "engine/client/digest_verify.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/logger.h"
#include "engine/core/read_block.h"
#include "engine/core/utf8.h"
#include "engine/transfer/sha256_hasher.h"
#include "platform/platform.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t READ_BLOCK_SIZE = 256 * 1024;
using DigestBlock = ReadBlock<READ_BLOCK_SIZE>;
constexpr unsigned MAX_THREADS = 4;
constexpr std::chrono::milliseconds PROGRESS_INTERVAL{100};

// Reads the files the quick check passed on a few threads, largest first, and keeps the ones
// whose digest is not the signed one.
class DigestReading {
public:
    DigestReading(const fs::path& base_dir, const ClientRecord& record,
                  std::vector<std::size_t> files, const StopToken& stop)
        : _base_dir(base_dir), _record(record), _files(std::move(files)), _stop(stop) {}

    // False after a stop.
    bool run(const std::function<void()>& report) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        // The fewest of cores, four and files: 8 cores and 2 files give 2 threads. With no files
        // there is still one thread, which finds the list used up and ends.
        const auto count = static_cast<unsigned>(
            std::min<std::size_t>({cores, MAX_THREADS, std::max<std::size_t>(1, _files.size())}));
        {
            // The end of this block joins the threads, so damaged() called after run sees every
            // entry.
            std::vector<std::jthread> threads;
            for (unsigned i = 0; i < count; ++i) {
                threads.emplace_back([this] { work(); });
            }
            while (_finished.load() < count) {
                std::this_thread::sleep_for(PROGRESS_INTERVAL);
                report();
            }
        }
        return !_stop.stop_requested();
    }

    std::size_t files_done() const { return _files_done.load(); }
    std::uint64_t bytes_done() const { return _bytes_done.load(); }
    std::vector<std::size_t> damaged() const {
        const std::lock_guard lock(_mutex);
        return _damaged;
    }

private:
    void work() {
        const DigestBlock block;
        for (std::size_t at = _next++; at < _files.size() && !_stop.stop_requested();
             at = _next++) {
            if (!matches_signed_digest(_files[at], block)) {
                const std::lock_guard lock(_mutex);
                _damaged.push_back(_files[at]);
            }
            ++_files_done;
        }
        ++_finished;
    }

    bool matches_signed_digest(std::size_t index, const DigestBlock& block) {
        const RecordedFile& recorded = _record.files[index];
        const auto signed_digest = _record.file_sha256.find(recorded.path);
        const fs::path path = _base_dir / utf8_to_path(recorded.path);
        std::uint64_t offset = 0;
        try {
            if (signed_digest == _record.file_sha256.end()) {
                return false;
            }
            platform::ReadOnlyFile file(path);
            Sha256Hasher hasher;
            // Blocks are asked for whole even at the end, so a file that has grown can carry the
            // offset past the recorded size and then fails the equality below. A recorded size of
            // 0 skips the loop and compares the digest of no bytes.
            while (offset < recorded.size && !_stop.stop_requested()) {
                const std::size_t count = file.read_at(offset, block.data(), block.size());
                if (count == 0) {
                    break;  // shorter now than when it was opened
                }
                hasher.update(block.data(), count);
                offset += count;
                _bytes_done += count;
            }
            const bool whole = offset == recorded.size && file.size() == recorded.size;
            // Counts the unread rest so that progress covers the file: 1000 bytes recorded and 600
            // read add 400. The min keeps the unsigned subtraction from wrapping when more was
            // read than recorded.
            _bytes_done += recorded.size - std::min(offset, recorded.size);
            // A file cut short by a stop passes here, so it is not listed as damaged; run then
            // returns false and the result is dropped.
            return _stop.stop_requested() ||
                   (whole && hasher.hex_digest() == signed_digest->second);
        } catch (const fs::filesystem_error& error) {
            get_logger()->warn("Could not read {}: {}", path_to_utf8(path), error.code().message());
            _bytes_done += recorded.size - std::min(offset, recorded.size);
            return false;
        }
    }

    // Held by reference, so the caller's folder, record and stop token must outlive this object.
    const fs::path& _base_dir;
    const ClientRecord& _record;
    const std::vector<std::size_t> _files;
    const StopToken& _stop;
    std::atomic<std::size_t> _next{0};
    std::atomic<std::size_t> _files_done{0};
    std::atomic<std::uint64_t> _bytes_done{0};
    std::atomic<unsigned> _finished{0};
    mutable std::mutex _mutex;
    std::vector<std::size_t> _damaged;
};

std::optional<ClientHealth> run_check(const fs::path& base_dir, const ClientRecord& record,
                                      const VerifyProgressCallback& progress,
                                      const StopToken& stop) {
    ClientHealth health = check_recorded_files(base_dir, record);
    std::vector<std::optional<FileFault>> faults(record.files.size());
    std::size_t next = 0;
    // Walks both lists once: with a, b, c, d recorded and b, d faulty, slots 1 and 3 are filled.
    // This needs each faulty path to be in the record.
    for (const FaultyFile& file : health.faulty) {
        // Both lists follow the record's order.
        while (record.files[next].path != file.path) {
            ++next;
        }
        faults[next++] = file.fault;
    }
    std::vector<std::size_t> files;
    VerifyProgress state;
    state.file_count = record.files.size();
    for (std::size_t index = 0; index < record.files.size(); ++index) {
        if (!faults[index]) {
            files.push_back(index);
            state.byte_count += record.files[index].size;
        }
    }
    // Starting with the largest avoids one thread being left with a big file at the end; equal
    // sizes keep the record's order.
    std::stable_sort(files.begin(), files.end(), [&](std::size_t a, std::size_t b) {
        return record.files[a].size > record.files[b].size;
    });
    get_logger()->info("Verifying the installed client by its signed digests: {} files, {}",
                       record.files.size(), format_size(health.byte_count));
    // Taken before the list is cleared below. With 100 files and 3 faults, progress counts from 3
    // and ends at 100.
    const std::size_t judged_already = health.faulty.size();
    DigestReading reading(base_dir, record, files, stop);
    const auto report = [&] {
        state.files_done = judged_already + reading.files_done();
        state.bytes_done = reading.bytes_done();
        if (progress) {
            progress(state);
        }
    };
    if (!reading.run(report)) {
        get_logger()->info("Verification of the installed client stopped");
        return std::nullopt;
    }
    // The loop's last report may predate the last files, or there was none because the threads
    // ended at once.
    report();
    for (const std::size_t index : reading.damaged()) {
        faults[index] = FileFault::DAMAGED;
    }
    // Built anew because workers list damage in the order they finish, not in the record's.
    health.faulty.clear();
    for (std::size_t index = 0; index < record.files.size(); ++index) {
        if (faults[index]) {
            get_logger()->warn("{}: {}",
                               *faults[index] == FileFault::MISSING ? "Missing" : "Damaged",
                               record.files[index].path);
            health.faulty.push_back({record.files[index].path, *faults[index]});
        }
    }
    if (health.faulty.empty()) {
        get_logger()->info("Client verified: all {} files whole", health.file_count);
    } else {
        get_logger()->warn("Client verified: {}", health.summary());
    }
    return health;
}

}  // namespace

std::optional<ClientHealth> verify_recorded_digests(const fs::path& base_dir,
                                                    const ClientRecord& record,
                                                    const VerifyProgressCallback& progress,
                                                    StopToken stop) {
    // Also catches what the progress callback throws, since it runs on this thread.
    try {
        return run_check(base_dir, record, progress, stop);
    } catch (...) {
        log_exception("Could not verify the installed client");
        return std::nullopt;
    }
}

std::optional<ClientHealth> verify_client_files(const fs::path& base_dir,
                                                const ClientRecord& record,
                                                const VerifyProgressCallback& progress,
                                                StopToken stop) {
    // One digest is enough to take this path; files without one are not checked by CRC-32 instead.
    if (!record.file_sha256.empty()) {
        return verify_recorded_digests(base_dir, record, progress, std::move(stop));
    }
    return verify_recorded_files(base_dir, record, progress, std::move(stop));
}

}  // namespace vireth
