#pragma once
// The room left on a disk, asked before a download or an unpacking writes, so that a full disk
// is named at once with the numbers rather than found half way.

#include <cstdint>
#include <filesystem>
#include <functional>

namespace vireth {

// The bytes this process may still write on the volume that holds `folder`. Tests stand in for
// the system's answer with set_free_space_probe; an empty probe restores it.
using FreeSpaceProbe = std::function<std::uintmax_t(const std::filesystem::path& folder)>;
void set_free_space_probe(FreeSpaceProbe probe);
std::uintmax_t free_space_in(const std::filesystem::path& folder);

}  // namespace vireth
