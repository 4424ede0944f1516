/*
 * Turns the engine's callbacks for client work into calls on one progress line, and prints the
 * final outcome. The stage callback stores its text as well as starting the line, because a later
 * status callback may need that text back.
 */
#include "client_work_line.h"

#include <cstdint>
#include <iostream>

#include "engine/core/logger.h"

namespace vireth::tool {

ClientWorkReport ClientWorkLine::report() {
    ClientWorkReport report;
    report.stage_begins = [this](ClientStage stage, const std::string& text) {
        _stage_text = text;
        _line.begin(text,
                    stage == ClientStage::UNPACKING ? ProgressUnit::FILES : ProgressUnit::BYTES);
    };
    report.progress = [this](std::int64_t current, std::int64_t total) {
        _line.update(current, total);
    };
    report.verify_progress = [this](const VerifyProgress& progress) {
        _line.update(static_cast<std::int64_t>(progress.bytes_done),
                     static_cast<std::int64_t>(progress.byte_count));
    };
    // An empty status ends a temporary one: after stage text T and status W, an empty string puts
    // T back on the line without restarting its progress.
    report.status = [this](const std::string& text) {
        _line.relabel(text.empty() ? _stage_text : text);
    };
    return report;
}

int print_client_outcome(const Outcome& outcome) {
    std::cout << "result: " << bool_text(outcome.success) << '\n';
    if (!outcome.success) {
        std::cout << "error: " << outcome.error << '\n';
        if (!outcome.reason.empty()) {
            std::cout << "reason: " << outcome.reason << '\n';
        }
    }
    return outcome.success ? 0 : 1;
}

}  // namespace vireth::tool
