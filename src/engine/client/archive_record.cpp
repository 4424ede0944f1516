/*
 * Turns an archive's directory into the list of files that unpacking leaves on disk, and that list
 * into the client's record. Names are cleaned, filtered and freed of duplicates in one pass; the
 * record then keeps the file facts and drops the entry indices. When a record is written,
 * everything that reads the archive or matches the release runs first, so a failure there leaves
 * the folder untouched.
 */
#include "engine/client/archive_record.h"

#include <stdexcept>
#include <unordered_map>

#include <fmt/format.h>

#include "engine/client/signed_record.h"
#include "engine/core/file_writer.h"
#include "engine/core/utf8.h"
#include "engine/zip/zip_entry_path.h"
#include "engine/zip/zip_reader.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

// Used for comparison keys only; the record keeps the path's own spelling. Bytes outside A to Z,
// including those of multibyte UTF-8 characters, pass unchanged.
std::string folded(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

}  // namespace

std::vector<ArchiveFile> files_of_archive(const std::vector<ZipEntry>& entries) {
    std::vector<ArchiveFile> files;
    std::unordered_map<std::string, std::size_t> position;  // folded path -> index in files
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const ZipEntry& entry = entries[index];
        const ZipEntryPath cleaned = clean_entry_path(entry.name);
        if (!cleaned.refusal.empty()) {
            throw std::runtime_error(
                fmt::format("Entry name '{}' {}", entry.name, cleaned.refusal));
        }
        // Comes after the refusal, so a folder entry with a refused name still throws.
        if (cleaned.is_folder) {
            continue;
        }
        if (cleaned.relative.empty()) {
            throw std::runtime_error(
                fmt::format("Entry name '{}' leaves no file name once its unsafe parts are removed",
                            entry.name));
        }
        const std::u8string generic = cleaned.relative.generic_u8string();
        ArchiveFile file{{std::string(generic.begin(), generic.end()), entry.size, entry.crc},
                         index};
        if (!is_plain_record_path(file.file.path)) {
            continue;  // the installer's own name: the installer's file wins
        }
        // For "Data/a.txt", "main.exe", "data/A.txt", the third folds to the key of the first and
        // finds position 0. It overwrites that slot, giving two files, the first now spelled
        // "data/A.txt" with entry 2. Nothing is ever erased from `files`, so stored positions stay
        // valid.
        const auto [at, added] = position.try_emplace(folded(file.file.path), files.size());
        if (added) {
            files.push_back(std::move(file));
        } else {
            files[at->second] = std::move(file);
        }
    }
    return files;
}

ClientRecord record_of_archive(const fs::path& zip_path, const ArchiveIdentity& identity) {
    const ZipArchive archive(zip_path);
    ClientRecord record;
    record.archive = identity;
    for (ArchiveFile& file : files_of_archive(archive.entries())) {
        record.files.push_back(std::move(file.file));
    }
    return record;
}

void record_unpacked_client(const fs::path& zip_path, const fs::path& folder,
                            const ArchiveIdentity& identity, const ReleaseArchive* release_archive,
                            std::uint64_t release) {
    ClientRecord record = record_of_archive(zip_path, identity);
    // Without a release archive, `release` is ignored and the record carries no digests from here.
    if (release_archive) {
        record.file_sha256 = release_digests(record.files, *release_archive);
        record.release = release;
    }
    const fs::path path = client_record_path(folder);
    remove_file_or_link(path);
    write_client_record(path, record);
}

}  // namespace vireth
