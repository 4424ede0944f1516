#pragma once
// The record of a client as its archive describes it (see client_record.h): each file entry's
// cleaned path, unpacked size and CRC-32. The extraction tests every entry's size and CRC-32
// against these very numbers before the entry takes its name, so for an unpacked client they
// are the numbers of the files on disk.

#include <cstddef>
#include <filesystem>
#include <vector>

#include "engine/client/client_record.h"
#include "engine/release/release_manifest.h"
#include "engine/zip/zip_directory.h"

namespace vireth {

// One file the archive installs, and the entry of the directory that gives it.
struct ArchiveFile {
    RecordedFile file;
    std::size_t entry = 0;
};

// The files `entries` unpack to, in the directory's order. Folder entries give no file; where
// several entries land on one path (compared without regard to ASCII case, as Windows compares
// names), the last one gives it, as in the extraction. The installer's own names (the record,
// the staging folder) are left out. Throws std::runtime_error for a name that the extraction
// refuses.
std::vector<ArchiveFile> files_of_archive(const std::vector<ZipEntry>& entries);

// The record of the client unpacked from the archive at `zip_path`.
ClientRecord record_of_archive(const std::filesystem::path& zip_path,
                               const ArchiveIdentity& identity);

// Writes that record into `folder`, the unpacked client, under CLIENT_RECORD_NAME (in place of
// an entry of that name the archive may have brought), so that the move into the game folder
// carries it along with the files it names. Throws ExtractionFailure for the archive,
// std::filesystem::filesystem_error for the record.
// With `release_archive` (the client archive of a signed release), the record keeps each
// file's SHA-256 from it and the release number `release` (release_digests; throws
// ReleaseMismatch as it does).
void record_unpacked_client(const std::filesystem::path& zip_path,
                            const std::filesystem::path& folder, const ArchiveIdentity& identity,
                            const ReleaseArchive* release_archive = nullptr,
                            std::uint64_t release = 0);

}  // namespace vireth
