#pragma once
// The file a download writes while its body arrives. It sits beside the destination, in the
// same folder and so on the same volume, and takes the destination's name in one rename once
// the body is complete and checked; until then the file at the destination stays as it was.
// However the download ends otherwise, the temporary is removed again.

#include <cstddef>
#include <filesystem>
#include <optional>

#include "engine/core/file_writer.h"

namespace vireth {

class PartialDownload {
public:
    // Creates the temporary at `path` under a name nothing holds: whatever file or link a
    // crash or someone else left there is removed first (a link as a link, its target
    // untouched), and creation fails rather than write through anything that reappears.
    // Throws std::filesystem::filesystem_error.
    explicit PartialDownload(std::filesystem::path path);
    // Continues the body an earlier try or run kept at `path`, at its end; a link or anything
    // but a regular file there fails. Throws std::filesystem::filesystem_error.
    struct Continue {};
    PartialDownload(std::filesystem::path path, Continue);
    // Removes the temporary unless it was put in place or kept for resuming.
    ~PartialDownload();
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

    // The bytes it held when it was opened: what an earlier try or run had fetched.
    std::uint64_t kept_bytes() const { return _file->size_at_open(); }

    // Leaves the temporary on disk when this object goes, for a later try or run to continue.
    void keep_for_resuming() { _placed = true; }

private:
    void discard() noexcept;

    std::filesystem::path _path;
    std::optional<FileWriter> _file;
    bool _placed = false;
};

}  // namespace vireth
