#include "engine/zip_reader.h"

#include <limits>

#include <fmt/format.h>

#include "engine/file_writer.h"
#include "engine/lzma_entry_stream.h"
#include "engine/utf8.h"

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
        if (count < 0) {
            throw_zip_error(zip_file_get_error(_file.get()), _name);
        }
        return static_cast<std::size_t>(count);
    }

private:
    std::string _name;
    std::unique_ptr<zip_file_t, ZipFileCloser> _file;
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
    int code = ZIP_ER_OK;
    ZipArchive archive(zip_open(path_to_utf8(zip_path).c_str(), ZIP_RDONLY, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);  // picks up errno for system failures
        try {
            throw_zip_error(&error, path_to_utf8(zip_path));
        } catch (...) {
            zip_error_fini(&error);
            throw;
        }
    }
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
    const bool needs_own_lzma = (stat.valid & ZIP_STAT_COMP_METHOD) &&
                                stat.comp_method == ZIP_CM_LZMA &&
                                !zip_compression_method_supported(ZIP_CM_LZMA, 0);
    const bool encrypted =
        (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
    if (needs_own_lzma && !encrypted) {
        return std::make_unique<LzmaEntryStream>(archive, index, stat, name);
    }
    return std::make_unique<LibzipEntryStream>(archive, index, name);
}

}  // namespace vireth
