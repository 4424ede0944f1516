#include "engine/client/client_verify.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/logger.h"
#include "engine/core/read_block.h"
#include "engine/core/utf8.h"
#include "engine/transfer/sha256_hasher.h"
#include "engine/zip/fast_crc32.h"
#include "platform/platform.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

// Each thread reads through this much memory: enough to keep the system calls few, small
// enough to stay in the processor's cache between reading a block and summing it.
constexpr std::size_t READ_BLOCK_SIZE = 256 * 1024;
constexpr unsigned MAX_THREADS = 4;
constexpr std::chrono::milliseconds PROGRESS_INTERVAL{100};

struct FileStopped {};

using VerifyBlock = ReadBlock<READ_BLOCK_SIZE>;

// A stretch of one recorded file that one thread reads and sums.
struct FileRange {
    std::size_t file = 0;  // into the list of files to read
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// Which sum a file is judged by: the CRC-32 the archive recorded, or the SHA-256 the operator
// signed (client_record.h's file_sha256). A SHA-256 cannot be joined from ranges, so a file
// judged by it is read as one range.
enum class FileSum { CRC32, SHA256 };

// What was found in one range: its sum, and whether the range could be read whole from a file
// of the recorded size.
struct RangeSum {
    std::uint32_t crc = 0;
    std::string sha256;
    bool whole = false;
};

// Cuts each file into ranges of at most `range_size` bytes (an empty file is one empty range);
// the ranges of one file follow each other.
std::vector<FileRange> ranges_of(const ClientRecord& record, const std::vector<std::size_t>& files,
                                 std::uint64_t range_size) {
    std::vector<FileRange> ranges;
    ranges.reserve(files.size());
    for (std::size_t file = 0; file < files.size(); ++file) {
        const std::uint64_t size = record.files[files[file]].size;
        std::uint64_t offset = 0;
        do {
            const std::uint64_t length = std::min(range_size, size - offset);
            ranges.push_back({file, offset, length});
            offset += length;
        } while (offset < size);
    }
    return ranges;
}

// Reads the ranges on worker threads, the longest first, taking them in turn from one list;
// the thread that finishes a file's last range joins its sums and judges the file, and the files
// that differ from the record are collected.
class FileReading {
public:
    FileReading(const fs::path& base_dir, const ClientRecord& record,
                std::vector<std::size_t> files, FileSum by, std::uint64_t range_size,
                const StopToken& stop)
        : _base_dir(base_dir),
          _record(record),
          _files(std::move(files)),
          _by(by),
          _ranges(ranges_of(
              record, _files,
              by == FileSum::SHA256 ? std::numeric_limits<std::uint64_t>::max() : range_size)),
          _sums(_ranges.size()),
          _ranges_left(_files.size()),
          _first_range(_files.size()),
          _stop(stop) {
        for (std::size_t range = _ranges.size(); range-- > 0;) {
            _ranges_left[_ranges[range].file].fetch_add(1, std::memory_order_relaxed);
            _first_range[_ranges[range].file] = range;
        }
        _order.resize(_ranges.size());
        for (std::size_t range = 0; range < _ranges.size(); ++range) {
            _order[range] = range;
        }
        std::stable_sort(_order.begin(), _order.end(), [this](std::size_t a, std::size_t b) {
            return _ranges[a].length > _ranges[b].length;
        });
    }

    std::size_t range_count() const { return _ranges.size(); }

    // Runs the workers while the caller's thread reports progress; false after a stop.
    bool run(unsigned thread_count, const std::function<void()>& report) {
        std::vector<std::jthread> threads;
        for (unsigned i = 0; i < thread_count; ++i) {
            threads.emplace_back([this] { work(); });
        }
        while (_finished_threads.load() < thread_count) {
            std::unique_lock lock(_mutex);
            _changed.wait_for(lock, PROGRESS_INTERVAL);
            lock.unlock();
            report();
        }
        threads.clear();
        return !_stop.stop_requested();
    }

    std::size_t files_done() const { return _files_done.load(); }
    std::uint64_t bytes_done() const { return _bytes_done.load(); }
    // By their indices in the record.
    std::vector<std::size_t> damaged() const {
        const std::lock_guard lock(_mutex);
        return _damaged;
    }

private:
    void work() {
        const VerifyBlock block;
        for (std::size_t at = _next++; at < _order.size() && !_stop.stop_requested();
             at = _next++) {
            const std::size_t range = _order[at];
            try {
                _sums[range] = sum_range(_ranges[range], block);
            } catch (const FileStopped&) {
                break;
            }
            // The last range of a file to be summed sees every other's sum through this.
            if (_ranges_left[_ranges[range].file].fetch_sub(1, std::memory_order_acq_rel) == 1) {
                judge(_ranges[range].file);
            }
        }
        ++_finished_threads;
        _changed.notify_all();
    }

    void judge(std::size_t file) {
        const RecordedFile& recorded = _record.files[_files[file]];
        bool whole = true;
        std::uint32_t crc = 0;
        for (std::size_t range = _first_range[file];
             range < _ranges.size() && _ranges[range].file == file; ++range) {
            whole = whole && _sums[range].whole;
            crc = range == _first_range[file]
                      ? _sums[range].crc
                      : joined_crc32(crc, _sums[range].crc, _ranges[range].length);
        }
        if (!whole || !matches_record(recorded, crc, _sums[_first_range[file]].sha256)) {
            const std::lock_guard lock(_mutex);
            _damaged.push_back(_files[file]);
        }
        ++_files_done;
    }

    bool matches_record(const RecordedFile& recorded, std::uint32_t crc,
                        const std::string& sha256) const {
        if (_by == FileSum::CRC32) {
            return crc == recorded.crc;
        }
        // A recorded file without a signed digest is no file of the signed release.
        const auto signed_digest = _record.file_sha256.find(recorded.path);
        return signed_digest != _record.file_sha256.end() && sha256 == signed_digest->second;
    }

    RangeSum sum_range(const FileRange& range, const VerifyBlock& block) {
        const RecordedFile& recorded = _record.files[_files[range.file]];
        const fs::path path = _base_dir / utf8_to_path(recorded.path);
        RangeSum sum;
        std::uint64_t done = 0;
        try {
            platform::ReadOnlyFile file(path);
            if (file.size() == recorded.size) {
                std::optional<Sha256Hasher> hasher;
                if (_by == FileSum::SHA256) {
                    hasher.emplace();
                }
                done = read_range(file, range, block, sum.crc, hasher ? &*hasher : nullptr);
                sum.whole = done == range.length;
                if (hasher) {
                    sum.sha256 = hasher->hex_digest();
                }
            }
        } catch (const fs::filesystem_error& error) {
            // Each range of a file opens it; one line says why it could not be read.
            if (range.offset == 0) {
                get_logger()->warn("Could not read {}: {}", path_to_utf8(path),
                                   error.code().message());
            }
        }
        _bytes_done += range.length - done;  // what was not read is judged too
        return sum;
    }

    // Sums the range into `crc`, or into `hasher` when there is one, block by block, and gives
    // the bytes read: fewer than the range's length when the file is shorter now than when it
    // was opened.
    std::uint64_t read_range(platform::ReadOnlyFile& file, const FileRange& range,
                             const VerifyBlock& block, std::uint32_t& crc, Sha256Hasher* hasher) {
        std::uint64_t done = 0;
        while (done < range.length) {
            if (_stop.stop_requested()) {
                throw FileStopped{};
            }
            const std::size_t wanted = static_cast<std::size_t>(
                std::min<std::uint64_t>(block.size(), range.length - done));
            const std::size_t count = file.read_at(range.offset + done, block.data(), wanted);
            if (count == 0) {
                break;
            }
            if (hasher) {
                hasher->update(block.data(), count);
            } else {
                crc = fast_crc32(crc, block.data(), count);
            }
            done += count;
            _bytes_done += count;
        }
        return done;
    }

    const fs::path& _base_dir;
    const ClientRecord& _record;
    const std::vector<std::size_t> _files;  // indices into the record
    const FileSum _by;
    const std::vector<FileRange> _ranges;
    std::vector<RangeSum> _sums;  // by range, each written by the one thread that reads it
    std::vector<std::atomic<std::uint32_t>> _ranges_left;  // by file
    std::vector<std::size_t> _first_range;                 // by file
    std::vector<std::size_t> _order;                       // ranges, the longest first
    const StopToken& _stop;
    std::atomic<std::size_t> _next{0};
    std::atomic<std::size_t> _files_done{0};
    std::atomic<std::uint64_t> _bytes_done{0};
    std::atomic<unsigned> _finished_threads{0};
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::size_t> _damaged;
};

unsigned thread_count_for(const VerifySharing& sharing, std::size_t ranges) {
    if (sharing.threads > 0) {
        return sharing.threads;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({cores, MAX_THREADS, ranges}));
}

// What the quick check found wrong with each recorded file, by its index in the record.
std::vector<std::optional<FileFault>> faults_by_index(const ClientRecord& record,
                                                      const ClientHealth& quick) {
    std::vector<std::optional<FileFault>> faults(record.files.size());
    std::size_t next = 0;
    for (const FaultyFile& file : quick.faulty) {
        // Both lists follow the record's order.
        while (record.files[next].path != file.path) {
            ++next;
        }
        faults[next++] = file.fault;
    }
    return faults;
}

// The files the quick check passed, in the record's order.
std::vector<std::size_t> files_to_read(const ClientRecord& record,
                                       const std::vector<std::optional<FileFault>>& faults) {
    std::vector<std::size_t> files;
    files.reserve(record.files.size());
    for (std::size_t index = 0; index < record.files.size(); ++index) {
        if (!faults[index]) {
            files.push_back(index);
        }
    }
    return files;
}

void log_outcome(const ClientHealth& health) {
    for (const FaultyFile& file : health.faulty) {
        get_logger()->warn("{}: {}", file.fault == FileFault::MISSING ? "Missing" : "Damaged",
                           file.path);
    }
    if (health.faulty.empty()) {
        get_logger()->info("Client verified: all {} files whole", health.file_count);
    } else {
        get_logger()->warn("Client verified: {}", health.summary());
    }
}

ClientHealth run_verification(const fs::path& base_dir, const ClientRecord& record, FileSum by,
                              const VerifyProgressCallback& progress, const StopToken& stop,
                              const VerifySharing& sharing, bool& stopped) {
    ClientHealth health = check_recorded_files(base_dir, record);
    std::vector<std::optional<FileFault>> faults = faults_by_index(record, health);
    const std::vector<std::size_t> files = files_to_read(record, faults);
    VerifyProgress state;
    state.file_count = record.files.size();
    for (const std::size_t index : files) {
        state.byte_count += record.files[index].size;
    }
    get_logger()->info("Verifying the installed client{}: {} files, {}",
                       by == FileSum::SHA256 ? " by its signed digests" : "", record.files.size(),
                       format_size(health.byte_count));
    const std::size_t judged_already = health.faulty.size();
    FileReading reading(base_dir, record, files, by, std::max<std::uint64_t>(1, sharing.range_size),
                        stop);
    const auto report = [&] {
        state.files_done = judged_already + reading.files_done();
        state.bytes_done = reading.bytes_done();
        if (progress) {
            progress(state);
        }
    };
    stopped = !reading.run(thread_count_for(sharing, reading.range_count()), report);
    if (stopped) {
        return health;
    }
    report();
    for (const std::size_t index : reading.damaged()) {
        faults[index] = FileFault::DAMAGED;
    }
    health.faulty.clear();
    for (std::size_t index = 0; index < record.files.size(); ++index) {
        if (faults[index]) {
            health.faulty.push_back({record.files[index].path, *faults[index]});
        }
    }
    return health;
}

std::optional<ClientHealth> verify_by(const fs::path& base_dir, const ClientRecord& record,
                                      FileSum by, const VerifyProgressCallback& progress,
                                      const StopToken& stop, const VerifySharing& sharing) {
    try {
        bool stopped = false;
        ClientHealth health =
            run_verification(base_dir, record, by, progress, stop, sharing, stopped);
        if (stopped) {
            get_logger()->info("Verification of the installed client stopped");
            return std::nullopt;
        }
        log_outcome(health);
        return health;
    } catch (...) {
        log_exception("Could not verify the installed client");
        return std::nullopt;
    }
}

}  // namespace

std::optional<ClientHealth> verify_recorded_files(const fs::path& base_dir,
                                                  const ClientRecord& record,
                                                  const VerifyProgressCallback& progress,
                                                  StopToken stop, const VerifySharing& sharing) {
    return verify_by(base_dir, record, FileSum::CRC32, progress, stop, sharing);
}

std::optional<ClientHealth> verify_recorded_digests(const fs::path& base_dir,
                                                    const ClientRecord& record,
                                                    const VerifyProgressCallback& progress,
                                                    StopToken stop) {
    return verify_by(base_dir, record, FileSum::SHA256, progress, stop, {});
}

std::optional<ClientHealth> verify_client_files(const fs::path& base_dir,
                                                const ClientRecord& record,
                                                const VerifyProgressCallback& progress,
                                                StopToken stop) {
    if (!record.file_sha256.empty()) {
        return verify_recorded_digests(base_dir, record, progress, std::move(stop));
    }
    return verify_recorded_files(base_dir, record, progress, std::move(stop));
}

std::optional<ClientHealth> verify_installed_client(const fs::path& base_dir,
                                                    const VerifyProgressCallback& progress,
                                                    StopToken stop) {
    std::optional<ClientRecord> record;
    try {
        record = read_client_record(base_dir);
    } catch (const std::exception&) {
        return check_installed_client(base_dir);  // says why the record cannot be used
    }
    if (!record) {
        return ClientHealth{};
    }
    return verify_client_files(base_dir, *record, progress, std::move(stop));
}

}  // namespace vireth
