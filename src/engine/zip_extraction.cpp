// The archive half of the downloader module: extract_zip, verify_zip and get_zip_contents.

#include <array>
#include <vector>

#include <fmt/format.h>

#include "engine/downloader.h"
#include "engine/file_writer.h"
#include "engine/logger.h"
#include "engine/utf8.h"
#include "engine/zip_entry_path.h"
#include "engine/zip_reader.h"

namespace vireth {

namespace {

// Entries go from the archive to the disk through this much memory, whatever their size.
constexpr std::size_t ENTRY_PIECE_SIZE = 64 * 1024;

// One entry's settled place: made by plan_entries, then used by run_extraction without looking at
// the name again.
struct PlannedEntry {
    std::uint64_t index = 0;
    std::string name;
    std::filesystem::path destination;  // below the target folder
    bool is_folder = false;
};

// libzip reports a failure as a negative count. It is caught before the cast, which would turn -1
// into an enormous number of entries.
std::uint64_t entry_count(zip_t* archive) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) {
        throw std::runtime_error("archive entry count unavailable");
    }
    return static_cast<std::uint64_t>(count);
}

// Every entry's place is settled before the first byte is written, so a hostile name stops
// the extraction while nothing of the archive is on disk yet.
std::vector<PlannedEntry> plan_entries(zip_t* archive, const std::filesystem::path& target_dir) {
    std::vector<PlannedEntry> plan;
    const std::uint64_t total = entry_count(archive);
    plan.reserve(total);
    // Entries are planned in archive order, folders included, so the plan has one element per
    // entry and its order matches the progress numbers reported later.
    for (std::uint64_t index = 0; index < total; ++index) {
        PlannedEntry entry;
        entry.index = index;
        entry.name = entry_name(archive, index);
        const ZipEntryPath cleaned = clean_entry_path(entry.name);
        entry.is_folder = cleaned.is_folder;
        entry.destination = target_dir / cleaned.relative;
        // Handled before lies_below, which returns false for the target folder itself. So a folder
        // entry named "../" ends up as the target folder, while a file entry named ".." has no
        // name left to write to and stops the extraction.
        if (cleaned.relative.empty()) {
            if (!entry.is_folder) {
                throw std::runtime_error(fmt::format(
                    "Entry name '{}' leaves no file name once its unsafe parts are removed",
                    entry.name));
            }
            entry.destination = target_dir;  // "./" and the like name the folder itself
        } else if (!lies_below(target_dir, entry.destination)) {
            throw std::runtime_error(
                fmt::format("Entry name '{}' points outside the target folder", entry.name));
        }
        plan.push_back(std::move(entry));
    }
    return plan;
}

// Succeeds when the folder is already there, so it can be called for every entry's parent without
// a test first.
void create_folders(const std::filesystem::path& folder) {
    try {
        std::filesystem::create_directories(folder);
    } catch (const std::filesystem::filesystem_error& error) {
        throw_file_error(error);
    }
}

// An existing symbolic link at the entry's place is replaced, not written through.
void remove_link(const std::filesystem::path& destination) {
    std::error_code ignored;
    // symlink_status looks at the link itself, where status would follow it. A destination that
    // does not exist is simply not a symlink, so the error code can be ignored.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(destination, ignored))) {
        std::error_code removal_error;
        // remove deletes the link and not what it points to. It returns false without an error
        // when there was nothing to delete, and that is no failure here.
        if (!std::filesystem::remove(destination, removal_error) && removal_error) {
            throw_file_error(std::filesystem::filesystem_error("cannot replace link", destination,
                                                               removal_error));
        }
    }
}

// Link entries are written like any other file: the link text becomes the file's content,
// since a link could point anywhere.
void write_file_entry(zip_t* archive, const PlannedEntry& entry,
                      std::array<char, ENTRY_PIECE_SIZE>& buffer) {
    // The stream is opened before anything on disk is touched, so an entry that cannot be opened
    // leaves neither a new folder nor an empty file, and an existing link stays in place.
    const auto stream = open_zip_entry(archive, entry.index);
    create_folders(entry.destination.parent_path());
    remove_link(entry.destination);
    try {
        FileWriter file(entry.destination);
        // A count of 0 ends the loop. Just the bytes read are written, since the last piece is
        // usually shorter than the buffer.
        while (const std::size_t count = stream->read(buffer.data(), buffer.size())) {
            file.write(buffer.data(), count);
        }
        // Closed inside the try, so that a filesystem_error raised while finishing the file is
        // turned into a failure like one from a write.
        file.close();
    } catch (const std::filesystem::filesystem_error& error) {
        throw_file_error(error);
    }
}

// Words the log line by kind. An invalid archive is named by its path alone, while the other kinds
// log the failure's own text.
void log_extraction_failure(const ExtractionFailure& failure,
                            const std::filesystem::path& zip_path) {
    switch (failure.kind()) {
        case ExtractionFailureKind::INVALID_ARCHIVE:
            get_logger()->error("Invalid ZIP file: {}", path_to_utf8(zip_path));
            break;
        case ExtractionFailureKind::PERMISSION_DENIED:
            get_logger()->error("Permission denied: {}", failure.what());
            break;
        case ExtractionFailureKind::IO_ERROR:
            get_logger()->error("IO error during extraction: {}", failure.what());
            break;
    }
}

// The error_code overload does not throw, so a path that cannot be examined also counts as
// missing. The error is logged here, and callers add none of their own.
bool archive_missing(const std::filesystem::path& zip_path) {
    std::error_code ignored;
    if (std::filesystem::exists(zip_path, ignored)) {
        return false;
    }
    get_logger()->error("ZIP file not found: {}", path_to_utf8(zip_path));
    return true;
}

// Runs the steps in a fixed order: find the archive, create the target, open the archive, plan
// every entry, then write them one after another. False means a missing archive or a stop; other
// failures are thrown for extract_zip to log.
bool run_extraction(const std::filesystem::path& zip_path, const std::filesystem::path& target_dir,
                    const ProgressCallback& progress_callback, const StopToken& stop) {
    if (archive_missing(zip_path)) {
        return false;
    }
    create_folders(target_dir);
    ZipArchive archive = open_zip_archive(zip_path);
    const auto total = static_cast<std::int64_t>(entry_count(archive.get()));
    get_logger()->info("Extracting {} files...", total);
    const std::vector<PlannedEntry> plan = plan_entries(archive.get(), target_dir);
    // The one buffer for all entries, 64 KiB on the stack, which the calling thread must have to
    // spare.
    std::array<char, ENTRY_PIECE_SIZE> buffer;
    for (const PlannedEntry& entry : plan) {
        // Asked between entries only, so a file being written is finished before a stop takes
        // effect. Entries already written stay on disk.
        if (stop.stop_requested()) {
            get_logger()->warn("Extraction cancelled: {}", path_to_utf8(zip_path));
            return false;
        }
        if (entry.is_folder) {
            // Folder entries are created in their own right, so folders that hold no files appear
            // too.
            create_folders(entry.destination);
        } else {
            write_file_entry(archive.get(), entry, buffer);
        }
        if (progress_callback) {
            // Folders count as well as files: with 3 entries the callback sees 1, 2 and 3 of 3,
            // each after its entry is in place.
            progress_callback(static_cast<std::int64_t>(entry.index) + 1, total);
        }
    }
    // Lets go of the archive before completion is logged; it must not be used below this line.
    archive.reset();
    log_extraction_complete(zip_path, total);
    return true;
}

}  // namespace

// Turns every failure into false after logging it. A name that plan_entries rejects is thrown as a
// plain std::runtime_error, so it is logged as unexpected by the last handler and not by kind.
bool extract_zip(const std::filesystem::path& zip_path, const std::filesystem::path& target_dir,
                 const ProgressCallback& progress_callback, StopToken stop) {
    try {
        log_extraction_start(zip_path, target_dir);
        return run_extraction(zip_path, target_dir, progress_callback, stop);
    } catch (const ExtractionFailure& failure) {
        log_extraction_failure(failure, zip_path);
        return false;
    } catch (...) {
        log_exception("Unexpected extraction error");
        return false;
    }
}

// Reads each entry to its end and discards the bytes, stopping at the first that fails. Nothing is
// written to disk.
bool verify_zip(const std::filesystem::path& zip_path) {
    try {
        if (archive_missing(zip_path)) {
            return false;
        }
        ZipArchive archive = open_zip_archive(zip_path);
        const std::uint64_t total = entry_count(archive.get());
        std::array<char, ENTRY_PIECE_SIZE> buffer;
        for (std::uint64_t index = 0; index < total; ++index) {
            // Read outside the inner try because the handler below needs the name for its message;
            // a failure to get the name itself goes to the outer handlers.
            const std::string name = entry_name(archive.get(), index);
            try {
                const auto stream = open_zip_entry(archive.get(), index);
                // The empty body is intended: what counts is that reading up to the final 0 raises
                // no exception.
                while (stream->read(buffer.data(), buffer.size()) != 0) {
                }
            } catch (const std::exception&) {
                get_logger()->error("Corrupted file in ZIP: {}", name);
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

// Names are returned as entry_name gives them, without the cleaning plan_entries applies, so they
// are not fit to be used as destinations. A failure part of the way through returns an empty list,
// not the names gathered so far.
std::vector<std::string> get_zip_contents(const std::filesystem::path& zip_path) {
    try {
        if (archive_missing(zip_path)) {
            return {};
        }
        ZipArchive archive = open_zip_archive(zip_path);
        const std::uint64_t total = entry_count(archive.get());
        std::vector<std::string> names;
        names.reserve(total);
        for (std::uint64_t index = 0; index < total; ++index) {
            names.push_back(entry_name(archive.get(), index));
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
