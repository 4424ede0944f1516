#pragma once
// The file a download writes while its body arrives. It sits beside the destination, in the
// same folder and so on the same volume, and takes the destination's name in one rename once
// the body is complete and checked; until then the file at the destination stays as it was.
// However the download ends otherwise, the temporary is removed again.

#include <cstddef>
#include <filesystem>
#include <optional>

#include "engine/file_writer.h"

namespace vireth {

class PartialDownload {
public:
    // Creates the temporary at `path` under a name nothing holds: whatever file or link a
    // crash or someone else left there is removed first (a link as a link, its target
    // untouched), and creation fails rather than write through anything that reappears.
    // Throws std::filesystem::filesystem_error.
    explicit PartialDownload(std::filesystem::path path);
    ~PartialDownload();  // removes the temporary unless it was put in place
    PartialDownload(const PartialDownload&) = delete;
    PartialDownload& operator=(const PartialDownload&) = delete;

    void write(const char* data, std::size_t size);

    // Writes what is gathered and closes; throws when the data could not all reach the disk.
    void close();

    // Renames the closed temporary over `dest_path` in one step. A link at the destination is
    // replaced as a link; its target is never followed. Throws on failure, leaving the
    // destination as it was.
    void place(const std::filesystem::path& dest_path);

    const std::filesystem::path& path() const { return _path; }

private:
    void discard() noexcept;

    std::filesystem::path _path;
    std::optional<FileWriter> _file;
    bool _placed = false;
};

}  // namespace vireth
