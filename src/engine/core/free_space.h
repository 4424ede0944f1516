#pragma once
// The room left on a disk, asked before a download or an unpacking writes, so that a full disk
// is named at once with the numbers rather than found half way.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vireth {

// The bytes this process may still write on the volume that holds `folder`. Tests stand in for
// the system's answer with set_free_space_probe; an empty probe restores it.
using FreeSpaceProbe = std::function<std::uintmax_t(const std::filesystem::path& folder)>;
void set_free_space_probe(FreeSpaceProbe probe);
std::uintmax_t free_space_in(const std::filesystem::path& folder);

// How every refusal for lack of room begins, on the status line, the command line and in the
// log alike.
inline constexpr std::string_view NOT_ENOUGH_SPACE = "Not enough disk space: ";

// "Not enough disk space: 5.2 GB needed in D:\Vireth, 1.1 GB free".
std::string space_shortage_text(std::uint64_t needed, const std::filesystem::path& folder,
                                std::uintmax_t available);

// Whether `text` is such a refusal.
bool is_space_shortage(std::string_view text);

}  // namespace vireth
