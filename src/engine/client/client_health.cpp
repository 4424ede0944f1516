#include "engine/client/client_health.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "platform/platform.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

// The recorded files and folders that lie directly in one folder of the game.
struct FolderContents {
    std::vector<std::size_t> files;       // indices into the record
    std::vector<std::string> subfolders;  // relative paths of the folders below
};

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Walks the record's folders from the game folder down, asking each folder once about all that
// the record puts in it (see platform::look_up_entries); a folder that is not a folder itself
// is never entered, and every file below it is faulty.
class RecordWalk {
public:
    RecordWalk(const fs::path& base_dir, const ClientRecord& record)
        : _base_dir(base_dir), _record(record) {
        for (std::size_t index = 0; index < record.files.size(); ++index) {
            add_file(index);
        }
    }

    std::vector<FaultyFile> faulty_files() {
        visit("");
        std::sort(_faulty.begin(), _faulty.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<FaultyFile> files;
        files.reserve(_faulty.size());
        for (const auto& [index, fault] : _faulty) {
            files.push_back({_record.files[index].path, fault});
        }
        return files;
    }

private:
    void add_file(std::size_t index) {
        std::string folder = parent_of(_record.files[index].path);
        _folders[folder].files.push_back(index);
        // Each folder is linked to its parent once, when it is first seen.
        while (!folder.empty()) {
            const std::string parent = parent_of(folder);
            auto [entry, added] = _folders.try_emplace(parent);
            if (std::find(entry->second.subfolders.begin(), entry->second.subfolders.end(),
                          folder) != entry->second.subfolders.end()) {
                break;
            }
            entry->second.subfolders.push_back(folder);
            if (!added) {
                break;
            }
            folder = parent;
        }
    }

    void visit(const std::string& folder) {
        const FolderContents& contents = _folders[folder];
        std::vector<fs::path> names;
        names.reserve(contents.files.size() + contents.subfolders.size());
        for (const std::size_t index : contents.files) {
            names.push_back(utf8_to_path(name_of(_record.files[index].path)));
        }
        for (const std::string& subfolder : contents.subfolders) {
            names.push_back(utf8_to_path(name_of(subfolder)));
        }
        std::error_code error;
        const fs::path place = folder.empty() ? _base_dir : _base_dir / utf8_to_path(folder);
        const std::vector<platform::EntryFacts> facts =
            platform::look_up_entries(place, names, error);
        for (std::size_t i = 0; i < contents.files.size(); ++i) {
            judge(contents.files[i], facts[i]);
        }
        // Copied: visiting a subfolder may add entries to the map.
        const std::vector<std::string> subfolders = contents.subfolders;
        for (std::size_t i = 0; i < subfolders.size(); ++i) {
            const platform::EntryKind kind = facts[contents.files.size() + i].kind;
            if (kind == platform::EntryKind::FOLDER) {
                visit(subfolders[i]);
            } else {
                fail_below(subfolders[i], kind == platform::EntryKind::NOTHING
                                              ? FileFault::MISSING
                                              : FileFault::DAMAGED);
            }
        }
    }

    void judge(std::size_t index, const platform::EntryFacts& facts) {
        if (facts.kind == platform::EntryKind::FILE && facts.size == _record.files[index].size) {
            return;
        }
        _faulty.emplace_back(index, facts.kind == platform::EntryKind::NOTHING
                                        ? FileFault::MISSING
                                        : FileFault::DAMAGED);
    }

    void fail_below(const std::string& folder, FileFault fault) {
        const FolderContents& contents = _folders[folder];
        for (const std::size_t index : contents.files) {
            _faulty.emplace_back(index, fault);
        }
        const std::vector<std::string> subfolders = contents.subfolders;
        for (const std::string& subfolder : subfolders) {
            fail_below(subfolder, fault);
        }
    }

    const fs::path& _base_dir;
    const ClientRecord& _record;
    std::unordered_map<std::string, FolderContents> _folders;
    std::vector<std::pair<std::size_t, FileFault>> _faulty;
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
