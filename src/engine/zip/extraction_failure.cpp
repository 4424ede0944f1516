/*
 * Turns failures into ExtractionFailure exceptions, so callers can tell them apart by kind instead
 * of by error code.
 */
#include "engine/zip/extraction_failure.h"

#include "engine/core/file_writer.h"

namespace vireth {

void throw_invalid_archive(const std::string& reason) {
    throw ExtractionFailure(ExtractionFailureKind::INVALID_ARCHIVE, reason);
}

void throw_file_error(const std::filesystem::filesystem_error& error) {
    // Stands for every code that matches neither test below, so an unfamiliar error still gets a
    // kind.
    ExtractionFailureKind kind = ExtractionFailureKind::IO_ERROR;
    if (is_access_denied(error.code())) {
        kind = ExtractionFailureKind::PERMISSION_DENIED;
    } else if (error.code() == std::errc::no_space_on_device) {
        kind = ExtractionFailureKind::NO_ROOM;
    }
    throw ExtractionFailure(kind, describe_file_error(error));
}

}  // namespace vireth
