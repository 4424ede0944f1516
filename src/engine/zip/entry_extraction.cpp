#include "engine/zip/entry_extraction.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "engine/core/file_writer.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

// An entry goes from the archive to the disk through this much memory per thread, whatever its
// size: enough to keep the system calls few, small enough to stay in the processor's cache
// between inflating a block and copying it to the file (blocks of 1 MiB measured slower).
constexpr std::size_t READ_BLOCK_SIZE = 128 * 1024;
constexpr std::size_t GATHER_SIZE = 64 * 1024;
constexpr unsigned MAX_THREADS = 4;
constexpr int MAX_NAME_ATTEMPTS = 100;

// Leaves an entry between two blocks once it is no longer wanted.
struct EntryAbandoned {};

void create_folders(const fs::path& folder) {
    try {
        fs::create_directories(folder);
    } catch (const fs::filesystem_error& error) {
        throw_file_error(error);
    }
}

// The folders one thread has already made sure of: most entries share their folder with the
// entry before, and asking the file system again for each would double the extraction's
// system calls.
class KnownFolders {
public:
    void ensure(const fs::path& folder) {
        if (_known.count(folder.native()) == 0) {
            create_folders(folder);
            _known.insert(folder.native());
        }
    }

private:
    std::unordered_set<fs::path::string_type> _known;
};

// A temporary file beside an entry's final name; removed unless it has been put in place.
class TemporaryEntry {
public:
    TemporaryEntry() = default;
    explicit TemporaryEntry(fs::path path) : _path(std::move(path)) {}
    ~TemporaryEntry() { discard(); }
    TemporaryEntry(TemporaryEntry&& other) noexcept : _path(std::exchange(other._path, {})) {}
    TemporaryEntry& operator=(TemporaryEntry&& other) noexcept {
        if (this != &other) {
            discard();
            _path = std::exchange(other._path, {});
        }
        return *this;
    }

    void discard() {
        if (!_path.empty()) {
            std::error_code ignored;
            fs::remove(_path, ignored);
            _path.clear();
        }
    }

    // Replaces whatever file or link is at `destination` in one step.
    void place(const fs::path& destination) {
        std::error_code error;
        fs::rename(_path, destination, error);
        if (error) {
            throw_file_error(fs::filesystem_error("cannot replace file", destination, error));
        }
        _path.clear();
    }

private:
    fs::path _path;
};

// Creates the temporary under a name no other file has, so nothing is ever written through,
// and that no entry of the archive takes: an entry placed under it while another thread still
// writes there would replace the temporary, and its content would land under the wrong name.
void create_temporary(const PlannedEntry& entry, const PlannedPlaces& places,
                      std::optional<FileWriter>& file, TemporaryEntry& temporary) {
    const fs::path folder = entry.destination().parent_path();
    for (int attempt = 0;; ++attempt) {
        const fs::path path = folder / fmt::format(".vireth-{}-{}.part", entry.index, attempt);
        if (places.is_planned(path)) {
            continue;
        }
        try {
            file.emplace(path, GATHER_SIZE);
            temporary = TemporaryEntry(path);
            return;
        } catch (const fs::filesystem_error& error) {
            if (error.code() != std::errc::file_exists || attempt + 1 == MAX_NAME_ATTEMPTS) {
                throw_file_error(error);
            }
        }
    }
}

// What one thread keeps from one entry to the next.
struct WorkerState {
    std::vector<char> output = std::vector<char>(READ_BLOCK_SIZE);
    std::vector<std::uint8_t> input;  // sized by the first entry that needs it
    KnownFolders folders;
};

// The entry's content in a temporary file, complete and past its CRC-32 test.
template <typename IsAbandoned>
TemporaryEntry write_temporary(ZipArchive& archive, const PlannedEntry& entry,
                               const PlannedPlaces& places, WorkerState& state,
                               const IsAbandoned& abandoned) {
    const auto stream = archive.open_entry(entry.index, state.input);
    state.folders.ensure(entry.destination().parent_path());
    TemporaryEntry temporary;
    std::optional<FileWriter> file;
    create_temporary(entry, places, file, temporary);
    std::vector<char>& buffer = state.output;
    try {
        while (const std::size_t count = stream->read(buffer.data(), buffer.size())) {
            if (abandoned()) {
                throw EntryAbandoned{};
            }
            file->write(buffer.data(), count);
        }
        file->close();
    } catch (const fs::filesystem_error& error) {
        file.reset();  // closed before its removal, which Windows requires
        // The log names the entry's place, not the temporary's passing name.
        throw_file_error(
            fs::filesystem_error("cannot write file", entry.destination(), error.code()));
    } catch (...) {
        file.reset();
        throw;
    }
    return temporary;
}

void place_entry(const PlannedEntry& entry, TemporaryEntry& temporary) {
    if (entry.is_folder) {
        create_folders(entry.destination());
    } else {
        temporary.place(entry.destination());
    }
}

ExtractionEnd extract_in_order(ZipArchive& archive, const std::vector<PlannedEntry>& plan,
                               const PlannedPlaces& places,
                               const std::function<void(const PlannedEntry&)>& placed,
                               const StopToken& stop) {
    WorkerState state;
    const auto stop_requested = [&stop] { return stop.stop_requested(); };
    for (const PlannedEntry& entry : plan) {
        if (stop.stop_requested()) {
            return ExtractionEnd::STOPPED;
        }
        TemporaryEntry temporary;
        if (!entry.is_folder) {
            try {
                temporary = write_temporary(archive, entry, places, state, stop_requested);
            } catch (const EntryAbandoned&) {
                return ExtractionEnd::STOPPED;
            }
        }
        place_entry(entry, temporary);
        placed(entry);
    }
    return ExtractionEnd::COMPLETE;
}

// Worker threads take the entries in the archive's order and leave each one, checked, in a
// temporary file; the caller's thread puts them in place in that same order. Every entry
// before a failed one is still finished and placed, so the outcome is the one-by-one outcome.
class ParallelExtraction {
public:
    ParallelExtraction(ZipArchive& archive, const std::vector<PlannedEntry>& plan,
                       const PlannedPlaces& places, const StopToken& stop)
        : _archive(archive), _plan(plan), _places(places), _stop(stop), _slots(plan.size()) {}

    ~ParallelExtraction() {
        _closing = true;
        _changed.notify_all();
        for (std::thread& thread : _threads) {
            thread.join();
        }
    }

    ParallelExtraction(const ParallelExtraction&) = delete;
    ParallelExtraction& operator=(const ParallelExtraction&) = delete;

    ExtractionEnd run(unsigned thread_count,
                      const std::function<void(const PlannedEntry&)>& placed) {
        for (unsigned i = 0; i < thread_count; ++i) {
            _threads.emplace_back([this] { work(); });
        }
        for (std::size_t position = 0; position < _plan.size(); ++position) {
            std::optional<Slot> slot = wait_for(position);
            if (!slot || slot->state == State::ABANDONED) {
                return ExtractionEnd::STOPPED;
            }
            if (slot->state == State::FAILED) {
                std::rethrow_exception(slot->failure);
            }
            place_entry(_plan[position], slot->temporary);
            placed(_plan[position]);
        }
        return ExtractionEnd::COMPLETE;
    }

private:
    enum class State { PENDING, READY, FAILED, ABANDONED };

    struct Slot {
        State state = State::PENDING;
        TemporaryEntry temporary;
        std::exception_ptr failure;
    };

    // The slot of `position` once its worker is done with it; nothing when a stop came first.
    std::optional<Slot> wait_for(std::size_t position) {
        std::unique_lock lock(_mutex);
        while (!_stop.stop_requested() && _slots[position].state == State::PENDING) {
            // The stop token has no way to wake this wait, so it is looked at often.
            _changed.wait_for(lock, std::chrono::milliseconds(20));
        }
        if (_stop.stop_requested()) {
            return std::nullopt;
        }
        return std::move(_slots[position]);
    }

    bool abandoned(std::size_t position) const {
        return _closing || _stop.stop_requested() || position > _first_failure;
    }

    // Every thread reads the one directory the caller's thread parsed, and the entries'
    // compressed bytes from the archive at their offsets, without a file position to share.
    void work() {
        WorkerState state;
        for (std::size_t position = _next++; position < _plan.size(); position = _next++) {
            const PlannedEntry& entry = _plan[position];
            Slot slot;
            slot.state = State::READY;
            if (abandoned(position)) {
                slot.state = State::ABANDONED;
            } else if (!entry.is_folder) {
                try {
                    slot.temporary = write_temporary(_archive, entry, _places, state,
                                                     [&] { return abandoned(position); });
                } catch (const EntryAbandoned&) {
                    slot.state = State::ABANDONED;
                } catch (...) {
                    slot.state = State::FAILED;
                    slot.failure = std::current_exception();
                    note_failure(position);
                }
            }
            {
                const std::lock_guard lock(_mutex);
                _slots[position] = std::move(slot);
            }
            _changed.notify_all();
        }
    }

    void note_failure(std::size_t position) {
        std::size_t first = _first_failure;
        while (position < first && !_first_failure.compare_exchange_weak(first, position)) {
        }
    }

    ZipArchive& _archive;
    const std::vector<PlannedEntry>& _plan;
    const PlannedPlaces& _places;
    const StopToken& _stop;
    std::vector<Slot> _slots;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::atomic<std::size_t> _next{0};
    std::atomic<std::size_t> _first_failure{std::numeric_limits<std::size_t>::max()};
    std::atomic<bool> _closing{false};
    std::vector<std::thread> _threads;
};

unsigned worker_count(const std::vector<PlannedEntry>& plan) {
    const auto files = static_cast<std::size_t>(std::count_if(
        plan.begin(), plan.end(), [](const PlannedEntry& entry) { return !entry.is_folder; }));
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({cores, MAX_THREADS, files}));
}

}  // namespace

ExtractionEnd extract_entries(ZipArchive& archive, const std::vector<PlannedEntry>& plan,
                              const std::function<void(const PlannedEntry&)>& placed,
                              const StopToken& stop) {
    const PlannedPlaces places(plan);
    const unsigned threads = worker_count(plan);
    if (threads <= 1 || places.entries_overlap()) {
        return extract_in_order(archive, plan, places, placed, stop);
    }
    ParallelExtraction extraction(archive, plan, places, stop);
    return extraction.run(threads, placed);
}

}  // namespace vireth
