/*
 * Matches the files of a client archive one to one against those a release names and hands back
 * the release's digests; a separate helper hashes a file on disk. The join compares paths and
 * sizes only: the digests are passed on, not computed here.
 */
#include "engine/client/signed_record.h"

#include <unordered_map>

#include <fmt/format.h>

#include "engine/transfer/sha256_hasher.h"
#include "platform/platform.h"

namespace vireth {

std::string file_sha256(const std::filesystem::path& path) {
    constexpr std::size_t READ_BLOCK_SIZE = 256 * 1024;
    platform::ReadOnlyFile file(path);
    std::vector<char> block(READ_BLOCK_SIZE);
    Sha256Hasher hasher;
    for (std::uint64_t offset = 0;;) {
        const std::size_t count = file.read_at(offset, block.data(), block.size());
        if (count == 0) {
            return hasher.hex_digest();
        }
        hasher.update(block.data(), count);
        // Advances by what was read, so a short read skips nothing.
        offset += count;
    }
}

std::unordered_map<std::string, std::string> release_digests(
    const std::vector<RecordedFile>& files, const ReleaseArchive& release_archive) {
    const auto mismatch = [&release_archive](const std::string& what) {
        return ReleaseMismatch(
            fmt::format("{} does not match the release manifest: {}", release_archive.name, what));
    };
    std::unordered_map<std::string, const ReleaseFile*> signed_files;
    for (const ReleaseFile& file : release_archive.files) {
        // Holds pointers into `release_archive.files`, so no digest is copied until a match is
        // made.
        signed_files.emplace(file.path, &file);
    }
    std::unordered_map<std::string, std::string> digests;
    for (const RecordedFile& file : files) {
        const auto found = signed_files.find(file.path);
        if (found == signed_files.end()) {
            throw mismatch(file.path + " is not in the release");
        }
        if (found->second->size != file.size) {
            throw mismatch(fmt::format("{} has {} bytes, the release {}", file.path, file.size,
                                       found->second->size));
        }
        digests[file.path] = found->second->sha256;
        // What is matched leaves the map: a path recorded twice is refused the second time, and
        // what remains at the end is missing from the archive. With a and b released and only a
        // recorded, b is left.
        signed_files.erase(found);
    }
    if (!signed_files.empty()) {
        throw mismatch(signed_files.begin()->first + " is missing from the archive");
    }
    return digests;
}

}  // namespace vireth
