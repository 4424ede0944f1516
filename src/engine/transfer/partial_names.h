#pragma once
// The name a download gives its body until the body is complete: "<file name>.part" in the
// destination's folder, so that the final rename stays on one volume. Only a crash leaves one
// behind, and the cleanup knows it by this name.

#include <filesystem>

namespace vireth {

inline std::filesystem::path partial_download_path(const std::filesystem::path& dest_path) {
    std::filesystem::path partial = dest_path;
    partial += ".part";
    return partial;
}

}  // namespace vireth
