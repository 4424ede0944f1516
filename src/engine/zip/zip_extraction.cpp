// The archive half of the downloader module: extract_zip, verify_zip and get_zip_contents.

#include <array>
#include <vector>

#include <fmt/format.h>

#include "engine/zip/zip_extraction.h"

#include "engine/core/free_space.h"
#include "engine/core/logger.h"
#include "engine/core/utf8.h"
#include "engine/zip/entry_extraction.h"
#include "engine/zip/extraction_events.h"
#include "engine/zip/extraction_plan.h"
#include "engine/zip/zip_reader.h"

namespace vireth {

namespace {

// verify_zip reads entries through this much memory.
constexpr std::size_t ENTRY_PIECE_SIZE = 64 * 1024;

// Lets a failure to create the folder leave through throw_file_error, like the other file errors
// here, so that extract_archive can log it by its kind.
void create_target(const std::filesystem::path& folder) {
    try {
        std::filesystem::create_directories(folder);
    } catch (const std::filesystem::filesystem_error& error) {
        throw_file_error(error);
    }
}

// Picks the log wording by the failure's kind. NO_ROOM shares the IO wording; extract_archive
// hands the shortage on to its caller separately. The switch has no default, so a new kind needs a
// case here or it is logged as nothing.
void log_extraction_failure(const ExtractionFailure& failure,
                            const std::filesystem::path& zip_path) {
    switch (failure.kind()) {
        case ExtractionFailureKind::INVALID_ARCHIVE:
            get_logger()->error("Invalid ZIP file: {}: {}", path_to_utf8(zip_path), failure.what());
            break;
        case ExtractionFailureKind::PERMISSION_DENIED:
            get_logger()->error("Permission denied: {}", failure.what());
            break;
        case ExtractionFailureKind::IO_ERROR:
        case ExtractionFailureKind::NO_ROOM:
            get_logger()->error("IO error during extraction: {}", failure.what());
            break;
    }
}

// Logs the missing file itself, so callers just return their own failure value. The error_code
// overload of exists returns false on an error instead of throwing, so a path that cannot be
// examined is reported as not found too.
bool archive_missing(const std::filesystem::path& zip_path) {
    std::error_code ignored;
    if (std::filesystem::exists(zip_path, ignored)) {
        return false;
    }
    get_logger()->error("ZIP file not found: {}", path_to_utf8(zip_path));
    return true;
}

// An archive without entries installs nothing, which is never what a download was for.
void require_entries(const ZipArchive& archive) {
    if (archive.entries().empty()) {
        throw_invalid_archive("the archive holds no entries");
    }
}

// What the archive unpacks to must fit before a byte of it is written: a full disk is named now,
// not found when it is full. The sizes are the directory's, which no entry may exceed.
void require_room(const ZipArchive& archive, const std::filesystem::path& target_dir) {
    std::uint64_t needed = 0;
    for (const ZipEntry& entry : archive.entries()) {
        needed += entry.size;
    }
    // Strictly less: an archive that needs exactly the free space passes. With 1000 bytes free,
    // 1000 needed goes on and 1001 throws NO_ROOM.
    if (const std::uintmax_t available = free_space_in(target_dir); available < needed) {
        throw ExtractionFailure(ExtractionFailureKind::NO_ROOM,
                                space_shortage_text(needed, target_dir, available));
    }
}

// Returns false for a missing archive or a requested stop, both already logged; other failures
// leave as exceptions for extract_archive to sort. The missing file is tested first, so a wrong
// path does not leave a new, empty target folder behind.
bool run_extraction(const std::filesystem::path& zip_path, const std::filesystem::path& target_dir,
                    const ProgressCallback& progress_callback, const StopToken& stop) {
    if (archive_missing(zip_path)) {
        return false;
    }
    // Has to come before require_room, which asks for the free space in this very folder.
    create_target(target_dir);
    ZipArchive archive(zip_path);
    require_entries(archive);
    const auto total = static_cast<std::int64_t>(archive.entries().size());
    get_logger()->info("Extracting {} files...", total);
    // The whole plan is made before extract_entries starts, so an entry the planning rejects ends
    // the run before any entry is written.
    const std::vector<PlannedEntry> plan = plan_entries(archive, target_dir);
    require_room(archive, target_dir);
    // Reports the entry's index plus one, not a count of finished entries: index 0 of 5 is
    // reported as 1 of 5. An empty callback is skipped, since calling an empty std::function would
    // throw.
    const auto placed = [&](const PlannedEntry& entry) {
        if (progress_callback) {
            progress_callback(static_cast<std::int64_t>(entry.index) + 1, total);
        }
    };
    // A stop is an ordinary return, not an exception, so the result carries no shortage text and
    // the log gets a warning instead of an error.
    if (extract_entries(archive, plan, placed, stop) == ExtractionEnd::STOPPED) {
        get_logger()->warn("Extraction cancelled: {}", path_to_utf8(zip_path));
        return false;
    }
    log_extraction_complete(zip_path, total);
    return true;
}

}  // namespace

// Adds up the unpacked sizes of just the entries passed in, so a caller can ask about part of an
// archive. The pointers are dereferenced unchecked and must not be null. Unlike require_room it
// returns the shortage as text instead of throwing, and an empty list needs 0 bytes and so fits.
std::string room_shortage(const std::vector<const ZipEntry*>& entries,
                          const std::filesystem::path& folder) {
    std::uint64_t needed = 0;
    for (const ZipEntry* entry : entries) {
        needed += entry->size;
    }
    const std::uintmax_t available = free_space_in(folder);
    if (available >= needed) {
        return {};
    }
    return fmt::format("{} needed in {}, {} free", format_size(needed), path_to_utf8(folder),
                       format_size(available));
}

// Keeps only the success flag. The reason for a failure is still logged by extract_archive, but a
// caller that must tell a full disk from other failures has to call that one directly.
bool extract_zip(const std::filesystem::path& zip_path, const std::filesystem::path& target_dir,
                 const ProgressCallback& progress_callback, StopToken stop) {
    return extract_archive(zip_path, target_dir, progress_callback, std::move(stop)).success;
}

// Lets no failure of the extraction out as an exception: each ends in the log and in a result
// whose success is false. Only a NO_ROOM failure also fills space_shortage, so an empty text means
// the failure had another cause or was a stop.
ExtractionResult extract_archive(const std::filesystem::path& zip_path,
                                 const std::filesystem::path& target_dir,
                                 const ProgressCallback& progress_callback, StopToken stop) {
    ExtractionResult result;
    try {
        log_extraction_start(zip_path, target_dir);
        // Assigned only once run_extraction returns, so a throw leaves success at its initial
        // false.
        result.success = run_extraction(zip_path, target_dir, progress_callback, stop);
    } catch (const ExtractionFailure& failure) {
        log_extraction_failure(failure, zip_path);
        if (failure.kind() == ExtractionFailureKind::NO_ROOM) {
            result.space_shortage = failure.what();
            // A disk that filled while writing names no numbers of its own.
            if (!is_space_shortage(result.space_shortage)) {
                result.space_shortage = std::string(NOT_ENOUGH_SPACE) + result.space_shortage;
            }
        }
    } catch (...) {
        log_exception("Unexpected extraction error");
    }
    return result;
}

// Unpacks every entry in turn and throws the bytes away; the first entry that fails ends the check
// with false, and later ones are not looked at.
bool verify_zip(const std::filesystem::path& zip_path) {
    try {
        if (archive_missing(zip_path)) {
            return false;
        }
        ZipArchive archive(zip_path);
        std::array<char, ENTRY_PIECE_SIZE> buffer;
        // One input buffer serves all entries because each stream is destroyed at the end of its
        // pass, before the next is opened.
        std::vector<std::uint8_t> input;
        for (std::size_t index = 0; index < archive.entries().size(); ++index) {
            // Opening is inside the inner try as well, so an entry that is encrypted or uses a
            // method not unpacked here also fails the check and is logged by name.
            try {
                const auto stream = archive.open_entry(index, input);
                // A read of 0 marks the end of the entry. Stopping earlier would leave the
                // remaining data untested.
                while (stream->read(buffer.data(), buffer.size()) != 0) {
                }
            } catch (const std::exception&) {
                get_logger()->error("Corrupted file in ZIP: {}", archive.entries()[index].name);
                return false;
            }
        }
        return true;
    } catch (const ExtractionFailure& failure) {
        log_extraction_failure(failure, zip_path);
        return false;
    } catch (...) {
        log_exception("Unexpected ZIP verification error");
        return false;
    }
}

// Gives the names as the directory holds them, not passed through clean_entry_path, so they are
// for showing and comparing and must not be used as paths to write to. No entry is unpacked.
std::vector<std::string> get_zip_contents(const std::filesystem::path& zip_path) {
    try {
        if (archive_missing(zip_path)) {
            return {};
        }
        const ZipArchive archive(zip_path);
        std::vector<std::string> names;
        names.reserve(archive.entries().size());
        for (const ZipEntry& entry : archive.entries()) {
            names.push_back(entry.name);
        }
        return names;
    } catch (const ExtractionFailure& failure) {
        log_extraction_failure(failure, zip_path);
        return {};
    } catch (...) {
        log_exception("Unexpected error reading ZIP contents");
        return {};
    }
}

}  // namespace vireth
