/*
 * Reads ZIP archives through libzip, which fetches the archive's bytes by calling back into a
 * buffered file source. open_zip_archive hands that source to libzip, which owns it from then on.
 * open_zip_entry looks at an entry's compression and encryption to choose between libzip's decoder
 * and the separate LZMA stream. Read failures travel back through the source's stored error, and
 * throw_zip_error turns libzip's codes into exceptions. The archive handle must stay open while an
 * entry stream made from it is being read.
 */
#include "engine/zip_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "engine/file_writer.h"
#include "engine/lzma_entry_stream.h"
#include "engine/utf8.h"
#include "platform/platform.h"

namespace vireth {

namespace {

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

class LibzipEntryStream : public ZipEntryStream {
public:
    LibzipEntryStream(zip_t* archive, std::uint64_t index, const std::string& name)
        : _name(name), _file(zip_fopen_index(archive, index, 0)) {
        if (!_file) {
            throw_zip_error(zip_get_error(archive), _name);
        }
    }

    std::size_t read(char* buffer, std::size_t capacity) override {
        const zip_int64_t count = zip_fread(_file.get(), buffer, capacity);
        // A CRC-32 mismatch surfaces here, on the read that reaches the entry's end; the error
        // sits on the file handle, not on the archive.
        if (count < 0) {
            throw_zip_error(zip_file_get_error(_file.get()), _name);
        }
        return static_cast<std::size_t>(count);
    }

private:
    std::string _name;
    std::unique_ptr<zip_file_t, ZipFileCloser> _file;
};

// libzip reads an archive in pieces of a few KiB, each with a seek and a read of its own on the
// file; served from a window of 1 MiB instead, an extraction makes a few hundredth of those
// system calls. Each archive handle has its own, so threads never share a position.
class ArchiveSource {
public:
    explicit ArchiveSource(const std::filesystem::path& path) : _file(path), _window(WINDOW_SIZE) {
        // Runs only once the file has opened; if opening throws, the destructor never sees an
        // uninitialised error.
        zip_error_init(&_error);
    }
    ~ArchiveSource() { zip_error_fini(&_error); }
    ArchiveSource(const ArchiveSource&) = delete;
    ArchiveSource& operator=(const ArchiveSource&) = delete;

    static zip_int64_t callback(void* self, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        return static_cast<ArchiveSource*>(self)->handle(data, length, command);
    }

private:
    static constexpr std::size_t WINDOW_SIZE = 1 << 20;

    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_OPEN:
                _position = 0;
                return 0;
            case ZIP_SOURCE_READ:
                return read(static_cast<char*>(data), length);
            case ZIP_SOURCE_CLOSE:
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &_error);
                if (!stat) {
                    return -1;
                }
                zip_stat_init(stat);
                stat->size = _file.size();
                stat->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&_error, data, length);
            case ZIP_SOURCE_FREE:
                // libzip sends this when it drops the source, so the object must live on the heap
                // and have no other owner by then.
                delete this;
                return 0;
            case ZIP_SOURCE_SEEK: {
                // The helper resolves the offset against the start, the current position or the
                // end, and fails with _error set when the result lies outside the file.
                const zip_int64_t offset =
                    zip_source_seek_compute_offset(_position, _file.size(), data, length, &_error);
                if (offset < 0) {
                    return -1;
                }
                _position = static_cast<std::uint64_t>(offset);
                return 0;
            }
            case ZIP_SOURCE_TELL:
                return static_cast<zip_int64_t>(_position);
            case ZIP_SOURCE_SUPPORTS:
                // Seek and tell must be listed, since libzip opens archives only from seekable
                // sources; -1 ends the argument list.
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                    ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                    ZIP_SOURCE_SUPPORTS, -1);
            default:
                zip_error_set(&_error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    zip_int64_t read(char* data, std::uint64_t length) {
        if (_position >= _file.size()) {
            return 0;
        }
        length = std::min(length, _file.size() - _position);
        try {
            std::size_t count = 0;
            // A request of a whole window or more goes straight into the caller's buffer and
            // leaves the window as it was.
            if (length >= WINDOW_SIZE) {
                count = _file.read_at(_position, data, static_cast<std::size_t>(length));
            } else {
                // The window serves only requests it holds entirely. With bytes 0 to 1048575
                // loaded, 4096 bytes at 1046528 would end at 1050624, so the window is reloaded
                // from 1046528 although it held the first 2048 of them.
                if (_position < _window_start ||
                    _position + length > _window_start + _window_length) {
                    _window_start = _position;
                    _window_length = _file.read_at(_position, _window.data(), _window.size());
                }
                // Less than the full length when the file delivered fewer bytes than its recorded
                // size promised, so the copy stays inside what was loaded.
                count = static_cast<std::size_t>(
                    std::min<std::uint64_t>(length, _window_start + _window_length - _position));
                std::memcpy(data, _window.data() + (_position - _window_start), count);
            }
            _position += count;
            return static_cast<zip_int64_t>(count);
        } catch (const std::filesystem::filesystem_error& failure) {
            // Exceptions must not pass through libzip's C code. The system code is kept so that
            // throw_zip_error can tell denied access from other read failures.
            zip_error_set(&_error, ZIP_ER_READ, failure.code().value());
            return -1;
        }
    }

    platform::ReadOnlyFile _file;
    std::vector<char> _window;
    // Start of the file range held in _window; a length of 0 means nothing is loaded, so the first
    // small read fills it.
    std::uint64_t _window_start = 0;
    std::size_t _window_length = 0;
    std::uint64_t _position = 0;
    zip_error_t _error;
};

}  // namespace

void throw_zip_error(zip_error_t* error, const std::string& context) {
    const std::string description = fmt::format("{}: {}", zip_error_strerror(error), context);
    switch (zip_error_code_zip(error)) {
        case ZIP_ER_NOZIP:
        case ZIP_ER_INCONS:
        case ZIP_ER_CRC:
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA:
        case ZIP_ER_EOF:
            throw ExtractionFailure(ExtractionFailureKind::INVALID_ARCHIVE, description);
        case ZIP_ER_OPEN:
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_TELL: {
            // The system code is an errno value only when the error is of system type.
            const bool denied = zip_error_system_type(error) == ZIP_ET_SYS &&
                                is_access_denied(std::error_code(zip_error_code_system(error),
                                                                 std::generic_category()));
            throw ExtractionFailure(
                denied ? ExtractionFailureKind::PERMISSION_DENIED : ExtractionFailureKind::IO_ERROR,
                description);
        }
        default:
            throw std::runtime_error(description);
    }
}

void throw_file_error(const std::filesystem::filesystem_error& error) {
    throw ExtractionFailure(is_access_denied(error.code())
                                ? ExtractionFailureKind::PERMISSION_DENIED
                                : ExtractionFailureKind::IO_ERROR,
                            describe_file_error(error));
}

ZipArchive open_zip_archive(const std::filesystem::path& zip_path) {
    std::unique_ptr<ArchiveSource> reader;
    try {
        reader = std::make_unique<ArchiveSource>(zip_path);
    } catch (const std::filesystem::filesystem_error& error) {
        throw_file_error(error);
    }
    zip_error_t error;
    zip_error_init(&error);
    // Always throws. The message is copied into the exception before the error is released, so the
    // order matters.
    const auto fail = [&] {
        try {
            throw_zip_error(&error, path_to_utf8(zip_path));
        } catch (...) {
            zip_error_fini(&error);
            throw;
        }
    };
    zip_source_t* source =
        zip_source_function_create(&ArchiveSource::callback, reader.get(), &error);
    if (!source) {
        fail();
    }
    reader.release();  // freed with the source
    ZipArchive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        // A failed open leaves the source with the caller; freeing it sends ZIP_SOURCE_FREE, which
        // deletes the reader.
        zip_source_free(source);
        fail();
    }
    zip_error_fini(&error);
    return archive;
}

std::string entry_name(zip_t* archive, std::uint64_t index) {
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
    if (!name) {
        throw_zip_error(zip_get_error(archive), fmt::format("entry {}", index));
    }
    return name;
}

std::unique_ptr<ZipEntryStream> open_zip_entry(zip_t* archive, std::uint64_t index) {
    const std::string name = entry_name(archive, index);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0) {
        throw_zip_error(zip_get_error(archive), name);
    }
    // A stat field counts only when its valid bit is set; without the method's bit the entry goes
    // to libzip.
    const bool needs_own_lzma = (stat.valid & ZIP_STAT_COMP_METHOD) &&
                                stat.comp_method == ZIP_CM_LZMA &&
                                !zip_compression_method_supported(ZIP_CM_LZMA, 0);
    const bool encrypted =
        (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
    // An encrypted LZMA entry goes to libzip too, and any refusal is then thrown by the stream's
    // constructor.
    if (needs_own_lzma && !encrypted) {
        return std::make_unique<LzmaEntryStream>(archive, index, stat, name);
    }
    return std::make_unique<LibzipEntryStream>(archive, index, name);
}

}  // namespace vireth
