#pragma once
// What an install tells while it runs, in one shape for the runtimes and the client alike: the
// stage it has reached, the progress within that stage, and status texts between stages.

#include <functional>
#include <string>

#include "engine/transfer/downloader.h"

namespace vireth {

// What the progress reports that follow a stage's start count: bytes while downloading,
// entries while extracting, nothing while a runtime's installer runs (its status tells the
// time).
enum class InstallStage { DOWNLOADING, EXTRACTING, RUNNING_INSTALLER };

struct InstallReport {
    // A stage begins, with the status text it shows (empty: the status line stays as it is);
    // called before the stage's first progress report.
    std::function<void(InstallStage stage, const std::string& status_text)> stage_begins;
    ProgressCallback progress;
    // A status text that is no stage of its own: a wait to try a download again (an empty text
    // once it is over, for the stage's own text to come back), the wait for an installer that
    // an earlier run left running, and once a second while an installer runs, the time it has
    // taken against its limit. Called on the thread that runs the install.
    std::function<void(const std::string& status_text)> status;
};

}  // namespace vireth
