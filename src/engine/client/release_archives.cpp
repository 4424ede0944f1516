/*
 * Builds a release manifest by reading the archives from disk: size and digest for each, and for
 * the client archive also a digest of each unpacked file. describe_release goes through the paths
 * in the order given and hands each to describe_archive; a failure in one is thrown on, so no
 * partial manifest comes back.
 */
#include "engine/client/release_archives.h"

#include <memory>

#include "engine/client/archive_record.h"
#include "engine/client/client_files.h"
#include "engine/client/signed_record.h"
#include "engine/core/utf8.h"
#include "engine/transfer/sha256_hasher.h"
#include "engine/zip/zip_reader.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t READ_BLOCK_SIZE = 1 << 20;

// The entries are read through the installer's own streams, so that each is checked against
// its CRC-32 on the way and a damaged archive is never published.
std::vector<ReleaseFile> client_files(const fs::path& path) {
    ZipArchive archive(path);
    std::vector<ReleaseFile> files;
    // Both buffers live outside the loop and are reused from entry to entry; each stream is gone
    // before the next one opens.
    std::vector<std::uint8_t> input;
    std::vector<char> block(READ_BLOCK_SIZE);
    for (const ArchiveFile& file : files_of_archive(archive.entries())) {
        const std::unique_ptr<ZipEntryStream> stream = archive.open_entry(file.entry, input);
        Sha256Hasher hasher;
        // A read of 0 bytes ends the entry, so an empty file gets the digest of no bytes.
        while (const std::size_t count = stream->read(block.data(), block.size())) {
            hasher.update(block.data(), count);
        }
        files.push_back({file.file.path, file.file.size, hasher.hex_digest()});
    }
    return files;
}

}  // namespace

ReleaseArchive describe_archive(const fs::path& path) {
    ReleaseArchive archive;
    archive.name = path_to_utf8(path.filename());
    archive.size = fs::file_size(path);
    archive.sha256 = file_sha256(path);
    if (archive.name == CLIENT_ARCHIVE_NAME) {
        archive.files = client_files(path);
    }
    return archive;
}

ReleaseManifest describe_release(const std::vector<fs::path>& paths, std::uint64_t release,
                                 const std::string& expires) {
    ReleaseManifest manifest;
    manifest.release = release;
    manifest.expires = expires;
    for (const fs::path& path : paths) {
        manifest.archives.push_back(describe_archive(path));
    }
    return manifest;
}

}  // namespace vireth
