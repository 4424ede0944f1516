#pragma once
// The full check of a client installed from a signed release: every recorded file that passes
// the quick check is read whole and its SHA-256 compared with the one the operator signed
// (client_record.h's file_sha256), so that a file changed on purpose to keep its CRC-32 is found
// too. A client installed without a release keeps the CRC-32 check (client_verify.h).

#include <filesystem>
#include <optional>

#include "engine/client/client_health.h"
#include "engine/client/client_record.h"
#include "engine/client/client_verify.h"
#include "engine/core/stop_token.h"

namespace vireth {

// The SHA-256 check of `record`'s files, as verify_recorded_files does it for CRC-32: progress on
// the caller's thread, a stop or a failure of the installer's own gives nothing. A recorded file
// without a signed digest counts as damaged. Never throws.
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

}  // namespace vireth
