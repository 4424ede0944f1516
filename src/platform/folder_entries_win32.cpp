// look_up_entries on Windows: one listing of the folder (FindFirstFileExW, fetching large
// batches) gives every entry's attributes and size at once; asking for each file alone would
// open each, tens of microseconds apiece.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>

#include "platform/platform.h"

namespace vireth::platform {

namespace {

// A search handle must be closed with FindClose, not CloseHandle. unique_ptr skips the deleter
// only for null, which matters when the search fails to start.
struct FindDeleter {
    void operator()(HANDLE search) const { ::FindClose(search); }
};
using FindHandle = std::unique_ptr<void, FindDeleter>;

// The key a name is compared by: NTFS compares names by their upper-case forms.
std::wstring comparison_key(std::wstring name) {
    if (!name.empty()) {
        ::CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
    }
    return name;
}

EntryFacts facts_of(const WIN32_FIND_DATAW& found) {
    // Tested first because a junction or a link to a folder carries the directory attribute too
    // and would otherwise be taken for a real folder.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return {EntryKind::LINK, 0};
    }
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return {EntryKind::FOLDER, 0};
    }
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
        return {EntryKind::OTHER, 0};
    }
    return {EntryKind::FILE,
            (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow};
}

}  // namespace

// Results match names by index. Each name is compared with single entry names of this folder, so
// one that contains a separator finds nothing.
std::vector<EntryFacts> look_up_entries(const std::filesystem::path& folder,
                                        const std::vector<std::filesystem::path>& names,
                                        std::error_code& error) {
    error.clear();
    std::vector<EntryFacts> facts(names.size());
    // With no names the folder is not touched, so even a missing folder leaves error clear.
    if (names.empty()) {
        return facts;
    }
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = (folder / L"*").native();
    FindHandle search(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH));
    if (search.get() == INVALID_HANDLE_VALUE) {
        // The failure value is not null, so the pointer must let go of it or its deleter would
        // pass it to FindClose.
        search.release();
        error = std::error_code(static_cast<int>(::GetLastError()), std::system_category());
        facts.assign(names.size(), EntryFacts{EntryKind::OTHER, 0});
        return facts;
    }
    std::unordered_map<std::wstring, EntryFacts> listing;
    do {
        // "Main.exe" and "MAIN.EXE" share the key "MAIN.EXE"; if a folder holds both, emplace
        // keeps the one listed first.
        listing.emplace(comparison_key(found.cFileName), facts_of(found));
    } while (::FindNextFileW(search.get(), &found));
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A name that is not in the listing keeps the default EntryFacts it was created with.
        if (const auto entry = listing.find(comparison_key(names[i].native()));
            entry != listing.end()) {
            facts[i] = entry->second;
        }
    }
    return facts;
}

}  // namespace vireth::platform
