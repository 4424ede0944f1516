// look_up_entries on POSIX systems: the folder is opened once and each name asked of it with
// fstatat, which resolves no path again and follows no link.

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace vireth::platform {

namespace {

// The open folder, closed however the look-up ends.
class OpenFolder {
public:
    // O_NOFOLLOW applies to the last part of the path only: a folder that is itself a link is
    // refused, while links among its parents are followed.
    explicit OpenFolder(const std::filesystem::path& folder)
        : _descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {}
    ~OpenFolder() {
        if (_descriptor >= 0) {
            ::close(_descriptor);
        }
    }
    // A copy would close the same descriptor a second time.
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    int descriptor() const { return _descriptor; }

private:
    int _descriptor;
};

EntryFacts facts_of(int folder, const std::filesystem::path& name) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        // Only ENOENT counts as absence. Any other failure, such as a denied access, gives OTHER,
        // so an entry that could not be examined is not reported as missing.
        return {errno == ENOENT ? EntryKind::NOTHING : EntryKind::OTHER, 0};
    }
    if (S_ISREG(status.st_mode)) {
        return {EntryKind::FILE, static_cast<std::uint64_t>(status.st_size)};
    }
    if (S_ISDIR(status.st_mode)) {
        return {EntryKind::FOLDER, 0};
    }
    if (S_ISLNK(status.st_mode)) {
        return {EntryKind::LINK, 0};
    }
    return {EntryKind::OTHER, 0};
}

}  // namespace

// The result has one element per name, in the order of names, also on failure, so callers can
// match the two by index.
std::vector<EntryFacts> look_up_entries(const std::filesystem::path& folder,
                                        const std::vector<std::filesystem::path>& names,
                                        std::error_code& error) {
    error.clear();
    const OpenFolder opened(folder);
    if (opened.descriptor() < 0) {
        error = std::error_code(errno, std::generic_category());
        // OTHER, not NOTHING: a folder that cannot be opened says nothing about whether its files
        // exist.
        return std::vector<EntryFacts>(names.size(), EntryFacts{EntryKind::OTHER, 0});
    }
    std::vector<EntryFacts> facts;
    facts.reserve(names.size());
    for (const std::filesystem::path& name : names) {
        facts.push_back(facts_of(opened.descriptor(), name));
    }
    return facts;
}

}  // namespace vireth::platform
