#include "engine/client/client_health.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "platform/platform.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

// The walk's threads: as many as the machine has cores, at most four (the full check reads on
// as many), since each folder's look-up waits on the system alone.
constexpr unsigned MAX_WALK_THREADS = 4;

// A folder of the game that the record puts files or folders in.
struct RecordFolder {
    std::string path;                     // relative, "" for the game folder itself
    std::vector<std::size_t> files;       // indices into the record
    std::vector<std::size_t> subfolders;  // indices into the walk's folders
};

std::string_view parent_view(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string parent_of(const std::string& path) {
    return std::string(parent_view(path));
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Hands the folders to the walking threads: a folder's subfolders wait here once it has been
// looked at, and the walk is over when none waits and no thread is still looking.
class FolderQueue {
public:
    explicit FolderQueue(std::size_t first) : _waiting{first} {}

    // The next folder to look at; nothing once the walk is over.
    std::optional<std::size_t> take() {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return !_waiting.empty() || _looking == 0; });
        if (_waiting.empty()) {
            return std::nullopt;
        }
        const std::size_t folder = _waiting.back();
        _waiting.pop_back();
        ++_looking;
        return folder;
    }

    // The folder taken last by this thread has been looked at; `found` are its folders to enter.
    void done(const std::vector<std::size_t>& found) {
        {
            const std::lock_guard lock(_mutex);
            _waiting.insert(_waiting.end(), found.begin(), found.end());
            --_looking;
        }
        _changed.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::size_t> _waiting;
    std::size_t _looking = 0;
};

// Walks the record's folders from the game folder down, asking each folder once about all that
// the record puts in it (see platform::look_up_entries); a folder that is not a folder itself
// is never entered, and every file below it is faulty. Folders are looked at on several threads
// at once: each file lies in one folder, so each file's verdict has one writer.
class RecordWalk {
public:
    RecordWalk(const fs::path& base_dir, const ClientRecord& record)
        : _base_dir(base_dir), _record(record), _faults(record.files.size()) {
        std::unordered_map<std::string, std::size_t> folder_indices;
        folder_index("", folder_indices);
        // Records list a folder's files together, so the folder of the file before is asked first.
        std::string_view last_parent;
        std::size_t last_folder = 0;
        for (std::size_t index = 0; index < record.files.size(); ++index) {
            const std::string_view parent = parent_view(record.files[index].path);
            if (index == 0 || parent != last_parent) {
                last_folder = folder_index(std::string(parent), folder_indices);
                last_parent = parent;
            }
            _folders[last_folder].files.push_back(index);
        }
    }

    std::vector<FaultyFile> faulty_files() {
        FolderQueue queue(0);
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const auto helpers = static_cast<unsigned>(
            std::min<std::size_t>({cores, MAX_WALK_THREADS, _folders.size()}) - 1);
        std::vector<std::jthread> threads;
        try {
            for (unsigned i = 0; i < helpers; ++i) {
                threads.emplace_back([this, &queue] { walk(queue); });
            }
        } catch (const std::system_error&) {
            // No more threads to be had: the walk is the same on fewer.
        }
        walk(queue);
        threads.clear();
        if (_failure) {
            std::rethrow_exception(_failure);
        }
        std::vector<FaultyFile> files;
        for (std::size_t index = 0; index < _faults.size(); ++index) {
            if (_faults[index]) {
                files.push_back({_record.files[index].path, *_faults[index]});
            }
        }
        return files;
    }

private:
    // The folder's index, added with the folders on its way that are not known yet.
    std::size_t folder_index(const std::string& path,
                             std::unordered_map<std::string, std::size_t>& indices) {
        if (const auto known = indices.find(path); known != indices.end()) {
            return known->second;
        }
        const std::size_t parent = path.empty() ? 0 : folder_index(parent_of(path), indices);
        const std::size_t index = _folders.size();
        _folders.push_back({path, {}, {}});
        indices.emplace(path, index);
        if (!path.empty()) {
            _folders[parent].subfolders.push_back(index);
        }
        return index;
    }

    void walk(FolderQueue& queue) {
        while (const std::optional<std::size_t> folder = queue.take()) {
            std::vector<std::size_t> found;
            try {
                found = visit(_folders[*folder]);
            } catch (...) {
                const std::lock_guard lock(_failure_mutex);
                if (!_failure) {
                    _failure = std::current_exception();
                }
            }
            queue.done(found);
        }
    }

    // Judges the folder's files and gives its subfolders that are folders to enter.
    std::vector<std::size_t> visit(const RecordFolder& folder) {
        std::vector<fs::path> names;
        names.reserve(folder.files.size() + folder.subfolders.size());
        for (const std::size_t index : folder.files) {
            names.push_back(utf8_to_path(name_of(_record.files[index].path)));
        }
        for (const std::size_t subfolder : folder.subfolders) {
            names.push_back(utf8_to_path(name_of(_folders[subfolder].path)));
        }
        std::error_code error;
        const fs::path place =
            folder.path.empty() ? _base_dir : _base_dir / utf8_to_path(folder.path);
        const std::vector<platform::EntryFacts> facts =
            platform::look_up_entries(place, names, error);
        for (std::size_t i = 0; i < folder.files.size(); ++i) {
            judge(folder.files[i], facts[i]);
        }
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < folder.subfolders.size(); ++i) {
            const platform::EntryKind kind = facts[folder.files.size() + i].kind;
            if (kind == platform::EntryKind::FOLDER) {
                found.push_back(folder.subfolders[i]);
            } else {
                fail_below(folder.subfolders[i], kind == platform::EntryKind::NOTHING
                                                     ? FileFault::MISSING
                                                     : FileFault::DAMAGED);
            }
        }
        return found;
    }

    void judge(std::size_t index, const platform::EntryFacts& facts) {
        if (facts.kind == platform::EntryKind::FILE && facts.size == _record.files[index].size) {
            return;
        }
        _faults[index] =
            facts.kind == platform::EntryKind::NOTHING ? FileFault::MISSING : FileFault::DAMAGED;
    }

    void fail_below(std::size_t folder, FileFault fault) {
        for (const std::size_t index : _folders[folder].files) {
            _faults[index] = fault;
        }
        for (const std::size_t subfolder : _folders[folder].subfolders) {
            fail_below(subfolder, fault);
        }
    }

    const fs::path& _base_dir;
    const ClientRecord& _record;
    std::vector<RecordFolder> _folders;  // the game folder first; not changed during the walk
    std::vector<std::optional<FileFault>> _faults;  // by index in the record
    std::mutex _failure_mutex;
    std::exception_ptr _failure;
};

}  // namespace

std::size_t ClientHealth::missing_count() const {
    return static_cast<std::size_t>(std::count_if(
        faulty.begin(), faulty.end(), [](const auto& f) { return f.fault == FileFault::MISSING; }));
}

std::size_t ClientHealth::damaged_count() const {
    return faulty.size() - missing_count();
}

std::string ClientHealth::summary() const {
    if (faulty.empty()) {
        return {};
    }
    return fmt::format("{} {}{}", faulty.size(), faulty.size() == 1 ? "file" : "files",
                       DAMAGED_FILES_ENDING);
}

ClientHealth check_recorded_files(const fs::path& base_dir, const ClientRecord& record) {
    ClientHealth health;
    health.recorded = true;
    health.file_count = record.files.size();
    for (const RecordedFile& file : record.files) {
        health.byte_count += file.size;
    }
    try {
        health.faulty = RecordWalk(base_dir, record).faulty_files();
    } catch (...) {
        // Only memory can run out here; every file then counts as unchecked, not as whole.
        log_exception("Could not check the installed client's files");
        health.faulty.clear();
        for (const RecordedFile& file : record.files) {
            health.faulty.push_back({file.path, FileFault::DAMAGED});
        }
    }
    return health;
}

ClientHealth check_installed_client(const fs::path& base_dir) {
    std::optional<ClientRecord> record;
    try {
        record = read_client_record(base_dir);
    } catch (const std::exception& failure) {
        get_logger()->warn("The record of the installed client cannot be used: {}", failure.what());
        ClientHealth health;
        health.record_problem = failure.what();
        return health;
    }
    if (!record) {
        return {};
    }
    return check_recorded_files(base_dir, *record);
}

}  // namespace vireth
