#include "engine/core/free_space.h"

#include <system_error>

#include "engine/core/seam.h"

namespace vireth {

namespace {

Seam<FreeSpaceProbe>& free_space_seam() {
    static Seam<FreeSpaceProbe> seam;
    return seam;
}

}  // namespace

void set_free_space_probe(FreeSpaceProbe probe) {
    free_space_seam().replace(std::move(probe));
}

std::uintmax_t free_space_in(const std::filesystem::path& folder) {
    return free_space_seam().call(
        [](const std::filesystem::path& where) {
            // A volume that cannot tell answers "unlimited" (all bits set); the disk's own
            // refusal to write then still ends the download.
            std::error_code error;
            return std::filesystem::space(where, error).available;
        },
        folder);
}

}  // namespace vireth
