#pragma once
// What the server says of an archive before any byte of its body is fetched: its length and
// version, from a request for its first byte, and, where the server takes ranges, the room its
// contents take once unpacked, from its central directory at its end (remote_archive.h). A
// download asks this first where it must know that the archive fits together with what it
// unpacks to, and where it holds an archive kept whole that may still be the server's.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/transfer/download_failure.h"
#include "engine/transfer/transfer_request.h"

namespace vireth {

enum class OfferAnswer {
    ANSWERED,  // the length and version below are the server's (the length 0 when it named none)
    FAILED,    // the outcome says why; a stop included
};

struct ArchiveOffer {
    OfferAnswer answer = OfferAnswer::FAILED;
    DownloadOutcome outcome;
    std::int64_t length = 0;
    std::string validator;
    std::string address;  // the address that answered, and named `validator`
    // The sum of the sizes the directory declares for the entries; nothing when it could not
    // be read before the body (`unknown_why` says why).
    std::optional<std::uint64_t> unpacked_size;
    std::string unknown_why;
};

// Asks for the request's first byte (its own range and version are not used) and, when
// `with_unpacked_size` and the server answers with that byte, for the archive's directory.
// Never throws.
ArchiveOffer ask_about_archive(const TransferRequest& request, bool with_unpacked_size);

}  // namespace vireth
