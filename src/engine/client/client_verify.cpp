#include "engine/client/client_verify.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/client/digest_verify.h"
#include "engine/core/logger.h"
#include "engine/core/utf8.h"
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

// Reads the files on worker threads, taking them in turn from one list, and collects the ones
// that differ from the record.
class FileReading {
public:
    FileReading(const fs::path& base_dir, const ClientRecord& record,
                std::vector<std::size_t> files, const StopToken& stop)
        : _base_dir(base_dir), _record(record), _files(std::move(files)), _stop(stop) {}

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
    std::vector<std::size_t> damaged() const {
        const std::lock_guard lock(_mutex);
        return _damaged;
    }

private:
    void work() {
        std::vector<char> block(READ_BLOCK_SIZE);
        for (std::size_t at = _next++; at < _files.size() && !_stop.stop_requested();
             at = _next++) {
            try {
                if (!matches_record(_files[at], block)) {
                    const std::lock_guard lock(_mutex);
                    _damaged.push_back(_files[at]);
                }
            } catch (const FileStopped&) {
                break;
            }
            ++_files_done;
        }
        ++_finished_threads;
        _changed.notify_all();
    }

    bool matches_record(std::size_t index, std::vector<char>& block) {
        const RecordedFile& recorded = _record.files[index];
        const fs::path path = _base_dir / utf8_to_path(recorded.path);
        try {
            platform::ReadOnlyFile file(path);
            if (file.size() != recorded.size) {
                _bytes_done += recorded.size;
                return false;
            }
            std::uint32_t crc = 0;
            std::uint64_t offset = 0;
            while (offset < recorded.size) {
                if (_stop.stop_requested()) {
                    throw FileStopped{};
                }
                const std::size_t count = file.read_at(offset, block.data(), block.size());
                if (count == 0) {
                    break;  // shorter now than when it was opened
                }
                crc = fast_crc32(crc, block.data(), count);
                offset += count;
                _bytes_done += count;
            }
            _bytes_done += recorded.size - std::min(offset, recorded.size);
            return offset == recorded.size && crc == recorded.crc;
        } catch (const fs::filesystem_error& error) {
            get_logger()->warn("Could not read {}: {}", path_to_utf8(path), error.code().message());
            return false;
        }
    }

    const fs::path& _base_dir;
    const ClientRecord& _record;
    const std::vector<std::size_t> _files;
    const StopToken& _stop;
    std::atomic<std::size_t> _next{0};
    std::atomic<std::size_t> _files_done{0};
    std::atomic<std::uint64_t> _bytes_done{0};
    std::atomic<unsigned> _finished_threads{0};
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::size_t> _damaged;
};

unsigned thread_count_for(std::size_t files) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({cores, MAX_THREADS, files}));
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

// The files the quick check passed, largest first.
std::vector<std::size_t> files_to_read(const ClientRecord& record,
                                       const std::vector<std::optional<FileFault>>& faults) {
    std::vector<std::size_t> files;
    for (std::size_t index = 0; index < record.files.size(); ++index) {
        if (!faults[index]) {
            files.push_back(index);
        }
    }
    std::stable_sort(files.begin(), files.end(), [&](std::size_t a, std::size_t b) {
        return record.files[a].size > record.files[b].size;
    });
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

ClientHealth run_verification(const fs::path& base_dir, const ClientRecord& record,
                              const VerifyProgressCallback& progress, const StopToken& stop,
                              bool& stopped) {
    ClientHealth health = check_recorded_files(base_dir, record);
    std::vector<std::optional<FileFault>> faults = faults_by_index(record, health);
    const std::vector<std::size_t> files = files_to_read(record, faults);
    VerifyProgress state;
    state.file_count = record.files.size();
    for (const std::size_t index : files) {
        state.byte_count += record.files[index].size;
    }
    get_logger()->info("Verifying the installed client: {} files, {}", record.files.size(),
                       format_size(health.byte_count));
    const std::size_t judged_already = health.faulty.size();
    FileReading reading(base_dir, record, files, stop);
    const auto report = [&] {
        state.files_done = judged_already + reading.files_done();
        state.bytes_done = reading.bytes_done();
        if (progress) {
            progress(state);
        }
    };
    stopped = !reading.run(thread_count_for(files.size()), report);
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

}  // namespace

std::optional<ClientHealth> verify_recorded_files(const fs::path& base_dir,
                                                  const ClientRecord& record,
                                                  const VerifyProgressCallback& progress,
                                                  StopToken stop) {
    try {
        bool stopped = false;
        ClientHealth health = run_verification(base_dir, record, progress, stop, stopped);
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
