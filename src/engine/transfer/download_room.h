#pragma once
// Whether the destination's volume has room, before the first byte of a download's body, for
// what is still to come of the archive and for what it unpacks to: asked by the download over
// one connection and by the one over several alike.

#include <cstdint>
#include <string>

#include "engine/transfer/archive_offer.h"
#include "engine/transfer/downloader.h"

namespace vireth {

// The refusal of a volume without room for the rest of the archive the offer describes, past
// the `kept` bytes already on disk, and (when the request names an unpack folder and the offer
// its contents' size) for what it unpacks to; empty when there is room.
std::string room_shortage_before(const DownloadRequest& request, const ArchiveOffer& offer,
                                 std::int64_t kept);

}  // namespace vireth
