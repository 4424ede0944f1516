#include "engine/zip/extraction_failure.h"

#include "engine/core/file_writer.h"

namespace vireth {

void throw_invalid_archive(const std::string& reason) {
    throw ExtractionFailure(ExtractionFailureKind::INVALID_ARCHIVE, reason);
}

void throw_file_error(const std::filesystem::filesystem_error& error) {
    throw ExtractionFailure(is_access_denied(error.code())
                                ? ExtractionFailureKind::PERMISSION_DENIED
                                : ExtractionFailureKind::IO_ERROR,
                            describe_file_error(error));
}

}  // namespace vireth
