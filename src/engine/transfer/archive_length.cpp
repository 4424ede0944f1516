#include "engine/transfer/archive_length.h"

#include "engine/transfer/archive_offer.h"

namespace vireth {

std::uint64_t ask_archive_length(const std::string& url, StopToken stop, int timeout_seconds,
                                 const std::vector<std::string>& mirrors) {
    TransferRequest request;
    request.url = url;
    request.mirrors = mirrors;
    request.stop = std::move(stop);
    request.timeout_seconds = timeout_seconds;
    const ArchiveOffer offer = ask_about_archive(request, false);
    return offer.answer == OfferAnswer::ANSWERED ? static_cast<std::uint64_t>(offer.length) : 0;
}

}  // namespace vireth
