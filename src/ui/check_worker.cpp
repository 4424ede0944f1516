/*
 * Checks the machine on a worker thread while a second thread asks the server about a newer
 * client. Local findings go out first: the kept parts of downloads, then the check results. The
 * server's answer follows as an update offer or as the reason there was none. Last, and only when
 * the client has to be downloaded from the start, the archive's length is asked for.
 */
#include "ui/check_worker.h"

#include <future>
#include <optional>

#include "engine/client/client_public.h"
#include "engine/core/logger.h"
#include "engine/requirements/requirements_public.h"
#include "engine/transfer/transfer_public.h"
#include "ui/fatal_error.h"

namespace vireth {

CheckWorker::CheckWorker(InstallerSettings settings, std::filesystem::path base_directory,
                         QObject* parent)
    : StoppableWorker(parent),
      _settings(std::move(settings)),
      _base_dir(std::move(base_directory)) {
    register_worker_types();
}

void CheckWorker::request_stop() {
    _stop.request_stop();
}

void CheckWorker::run() {
    try {
        // The server is asked about a new client while the machine is checked; the results
        // do not wait for its answer.
        auto update = std::async(std::launch::async, [this] {
            // Shares the stop token with the local checks, so that one request_stop reaches both
            // threads.
            return ask_for_update(_settings.client, _base_dir, DEFAULT_UPDATE_CHECK_LIMIT,
                                  _stop.get_token());
        });
        const CheckResults results = run_all_checks(_settings, _base_dir, _stop.get_token());
        // Leaving here still waits for the server question, because the future of std::async joins
        // its task when destroyed. The shared token is what lets that wait be short.
        if (_stop.stop_requested()) {
            return;
        }
        // Before the results, so that the first drawing of the results names the kept parts.
        const bool client_kept = _report_kept_parts();
        emit results_ready(results);
        // Blocks until the server question is over, and rethrows here whatever its thread threw,
        // so the handler below sees it as well.
        const UpdateCheck answer = update.get();
        const CheckResult game_files = with_update_answer(results[Requirement::GAME_FILES], answer);
        if (_stop.stop_requested()) {
            return;
        }
        // A difference means the answer changed the finding, and only then is a new result sent.
        // An unchanged one leads to a signal only if the server gave no answer and there is a
        // reason to show.
        if (game_files != results[Requirement::GAME_FILES]) {
            emit update_offered(game_files);
        } else if (answer.answer == UpdateAnswer::NO_ANSWER && !answer.reason.empty()) {
            emit update_unanswered(QString::fromStdString(answer.reason));
        }
        // With a kept part the length has already been reported, and a client that is present or
        // needs another remedy has no full download to announce.
        if (!client_kept && results[Requirement::GAME_FILES].status == CheckStatus::MISSING &&
            client_remedy(results[Requirement::GAME_FILES]) == ClientRemedy::INSTALL) {
            const std::uint64_t length =
                ask_archive_length(_settings.client.url, _stop.get_token(),
                                   ARCHIVE_LENGTH_TIMEOUT_SECONDS, _settings.client.mirrors);
            if (_stop.stop_requested()) {
                return;
            }
            // Zero stands for an unknown length, so no size is announced.
            if (length == 0) {
                get_logger()->info("The server did not say how long the game client's download is");
                return;
            }
            get_logger()->info("The game client's download is {}", format_size(length));
            // The zero says that nothing is kept yet: for a length of 5000 the receiver gets 0 of
            // 5000.
            emit archive_found(Requirement::GAME_FILES, 0, static_cast<qint64>(length));
        }
    } catch (...) {
        // A failure of the installer's own (the checks catch their probes' failures). No
        // results are delivered, so the window keeps its checking display.
        handle_uncaught_exception(std::current_exception());
    }
}

// Sends one archive_found for each installable requirement, with 0 and 0 where nothing is kept,
// and returns whether the game client is among the kept ones.
bool CheckWorker::_report_kept_parts() {
    bool client_kept = false;
    for (const Requirement requirement : installable_requirements()) {
        const RequirementInstall& install = *requirement_info(requirement).install;
        // The cast gives both branches a common type, so that the address and checksum are read
        // the same way for a runtime and for the client.
        const ArchiveSource& source =
            install.runtime
                ? static_cast<const ArchiveSource&>(source_of(_settings, *install.runtime))
                : _settings.client;
        const std::optional<KeptDownload> kept =
            kept_download(_base_dir / install.archive_name, source.url, source.expected_sha256);
        client_kept = client_kept || (kept && requirement == Requirement::GAME_FILES);
        emit archive_found(requirement, kept ? kept->kept_bytes : 0, kept ? kept->length : 0);
    }
    return client_kept;
}

}  // namespace vireth
