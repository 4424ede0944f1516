#include "engine/requirements/update_question.h"

#include <utility>

#include "engine/client/client_record.h"
#include "engine/core/logger.h"
#include "engine/requirements/client_remedy.h"
#include "engine/requirements/requirements.h"

namespace vireth {

UpdateCheck ask_for_update(const ClientSource& source, const std::filesystem::path& base_dir,
                           std::chrono::milliseconds limit, StopToken stop) {
    UpdateCheck none;
    none.answer = UpdateAnswer::NONE;
    try {
        if (!has_recorded_client(base_dir)) {
            return none;
        }
        if (!source.digest_error.empty()) {
            return none;
        }
        return check_for_update(source.url, base_dir, source.expected_sha256, limit,
                                std::move(stop), source.mirrors);
    } catch (const std::exception& failure) {
        get_logger()->warn("Could not check for updates: {}", failure.what());
        return {UpdateAnswer::NO_ANSWER, 0, failure.what()};
    }
}

CheckResult with_update_answer(CheckResult game_files, const UpdateCheck& update) {
    if (game_files.status != CheckStatus::OK || update.answer != UpdateAnswer::AVAILABLE) {
        return game_files;
    }
    CheckResult offered{CheckStatus::MISSING, update_available_details(update.download_bytes)};
    get_logger()->info("Game files: {}", offered.details);
    return offered;
}

}  // namespace vireth
