#include "engine/core/free_space.h"

#include <system_error>

#include <fmt/format.h>

#include "engine/core/logger.h"
#include "engine/core/seam.h"
#include "engine/core/utf8.h"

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

std::string space_shortage_text(std::uint64_t needed, const std::filesystem::path& folder,
                                std::uintmax_t available) {
    return fmt::format("{}{} needed in {}, {} free", NOT_ENOUGH_SPACE, format_size(needed),
                       path_to_utf8(folder), format_size(available));
}

bool is_space_shortage(std::string_view text) {
    return text.substr(0, NOT_ENOUGH_SPACE.size()) == NOT_ENOUGH_SPACE;
}

}  // namespace vireth
