#include "engine/transfer/download_room.h"

#include <algorithm>
#include <system_error>

#include "engine/core/free_space.h"
#include "engine/core/logger.h"

namespace vireth {

namespace fs = std::filesystem;

namespace {

fs::path folder_of(const fs::path& dest_path) {
    return dest_path.has_parent_path() ? dest_path.parent_path() : fs::path(".");
}

// The folder whose free space a folder that may not exist yet takes: the nearest one that does.
fs::path existing_folder(const fs::path& folder) {
    fs::path existing = folder;
    std::error_code error;
    while (!fs::is_directory(existing, error) && existing.has_relative_path() &&
           existing.has_parent_path() && existing.parent_path() != existing) {
        existing = existing.parent_path();
    }
    return existing;
}

// Whether `inner` is `outer` or lies below it, so that both are on one volume. The folders a
// download unpacks into lie below the game folder, and the installer never follows a link or
// junction at its own folders' names (own_folders.h), so they share the archive's volume.
bool lies_below(const fs::path& inner, const fs::path& outer) {
    const fs::path relative = inner.lexically_normal().lexically_relative(outer.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

// The refusal of a volume that has less than `needed` free in `folder`; empty when it has room.
std::string shortage_in(const fs::path& folder, std::uint64_t needed) {
    const std::uintmax_t available = free_space_in(existing_folder(folder));
    return available >= needed ? std::string() : space_shortage_text(needed, folder, available);
}

// Room for what is still to come of the archive and, when the directory told it, for what the
// archive unpacks to; on one volume the two add up.
}  // namespace

std::string room_shortage_before(const DownloadRequest& request, const ArchiveOffer& offer,
                                 std::int64_t kept) {
    const fs::path archive_folder = folder_of(request.destination);
    const auto archive_bytes =
        static_cast<std::uint64_t>(std::max<std::int64_t>(0, offer.length - kept));
    if (!offer.unpacked_size) {
        get_logger()->info(
            "The room {} takes unpacked cannot be known before it arrives: {}; checking room for "
            "the archive alone",
            request.url, offer.unknown_why);
        return shortage_in(archive_folder, archive_bytes);
    }
    const std::uint64_t unpacked = *offer.unpacked_size;
    if (lies_below(request.unpack_folder, archive_folder)) {
        return shortage_in(archive_folder, archive_bytes + unpacked);
    }
    if (std::string shortage = shortage_in(archive_folder, archive_bytes); !shortage.empty()) {
        return shortage;
    }
    return shortage_in(request.unpack_folder, unpacked);
}

}  // namespace vireth
