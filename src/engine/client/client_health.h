#pragma once
// Whether the installed client is whole, judged by its record (client_record.h). The quick check
// here looks at each recorded file's presence and size without reading it, so that every start
// can afford it (thousands of files in a few milliseconds); the full check, which also reads
// every file for its CRC-32, is client_verify.h. Neither ever follows a link: a recorded file
// whose place, or a folder on whose way, is a link counts as damaged.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/client/client_record.h"

namespace vireth {

// What the details of a damaged client say after the count: "2 files missing or damaged: ...".
inline constexpr std::string_view DAMAGED_FILES_ENDING = " missing or damaged";

enum class FileFault {
    MISSING,  // nothing at the recorded path
    DAMAGED,  // something else there: another size or content, a folder, a link
};

struct FaultyFile {
    std::string path;  // as recorded
    FileFault fault = FileFault::MISSING;

    bool operator==(const FaultyFile&) const = default;
};

struct ClientHealth {
    // A usable record was found; without one nothing below is known (a client placed by hand).
    bool recorded = false;
    // Why a record that is there cannot be used; empty otherwise.
    std::string record_problem;
    std::size_t file_count = 0;      // recorded files
    std::uint64_t byte_count = 0;    // their recorded sizes
    std::vector<FaultyFile> faulty;  // in the record's order

    bool whole() const { return recorded && faulty.empty(); }
    std::size_t missing_count() const;
    std::size_t damaged_count() const;
    // "2 files missing or damaged", "1 file missing or damaged"; empty when whole.
    std::string summary() const;
};

// The quick check of `record`'s files below `base_dir`: each must be a file itself with its
// recorded size. Never throws.
ClientHealth check_recorded_files(const std::filesystem::path& base_dir,
                                  const ClientRecord& record);

// The quick check of the client installed in `base_dir`, by the record found there. Without a
// record `recorded` is false; an unusable record is logged and says why in `record_problem`.
// Never throws.
ClientHealth check_installed_client(const std::filesystem::path& base_dir);

}  // namespace vireth
