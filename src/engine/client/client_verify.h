#pragma once
// The full check of the installed client: every recorded file that passes the quick check
// (client_health.h) is read whole and its CRC-32 compared with the record's, so that a changed
// byte is found too. It runs at the speed of reading the files: files are read on as many
// threads as the machine has cores (at most four), the largest first, and a large file is read
// in ranges on several threads at once, so that no thread is left alone with a large file at
// the end.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "engine/client/client_health.h"
#include "engine/client/client_record.h"
#include "engine/core/stop_token.h"

namespace vireth {

struct VerifyProgress {
    std::size_t files_done = 0;  // files judged, the faulty ones of the quick check included
    std::size_t file_count = 0;  // recorded files
    std::uint64_t bytes_done = 0;
    std::uint64_t byte_count = 0;  // of the files that are read
};
using VerifyProgressCallback = std::function<void(const VerifyProgress&)>;

// How the full check shares its reading out; the defaults suit any machine.
struct VerifySharing {
    // 0: one thread per core, at most four, and never more than there are ranges to read.
    unsigned threads = 0;
    // A file larger than this is read in ranges of this size, each on whichever thread is free,
    // their CRC-32s joined into the file's. Large enough that a range costs one file opening in
    // thousands of reads.
    std::uint64_t range_size = std::uint64_t{64} << 20;
};

// The full check of `record`'s files below `base_dir`. `progress` is called on the caller's
// thread a few times a second and once at the end. A file that cannot be read counts as
// damaged: the game could not read it either. A stop is honoured between two blocks of a file;
// the check then gives nothing, as it does after a failure of the installer's own (logged).
// Never throws.
std::optional<ClientHealth> verify_recorded_files(const std::filesystem::path& base_dir,
                                                  const ClientRecord& record,
                                                  const VerifyProgressCallback& progress = {},
                                                  StopToken stop = {},
                                                  const VerifySharing& sharing = {});

// The full check of a client installed from a signed release: every file is read whole and
// its SHA-256 compared with the one the operator signed (client_record.h's file_sha256), so
// that a file changed on purpose to keep its CRC-32 is found too. A recorded file without a
// signed digest counts as damaged. Otherwise as verify_recorded_files. Never throws.
std::optional<ClientHealth> verify_recorded_digests(const std::filesystem::path& base_dir,
                                                    const ClientRecord& record,
                                                    const VerifyProgressCallback& progress = {},
                                                    StopToken stop = {});

// The full check the record calls for: by SHA-256 when it keeps the signed digests, else by
// CRC-32. Never throws.
std::optional<ClientHealth> verify_client_files(const std::filesystem::path& base_dir,
                                                const ClientRecord& record,
                                                const VerifyProgressCallback& progress = {},
                                                StopToken stop = {});

// The same by the record in `base_dir`; without a usable one, the quick check's answer (no
// record, or why it cannot be used), with nothing read.
std::optional<ClientHealth> verify_installed_client(const std::filesystem::path& base_dir,
                                                    const VerifyProgressCallback& progress = {},
                                                    StopToken stop = {});

}  // namespace vireth
