#pragma once
// The progress line of a repair or an update of the installed client (client_change.h): one
// line per stage, in bytes or files as the stage counts, with the wait before a retry shown in
// place of the stage's text while it lasts.

#include <string>

#include "engine/client/client_public.h"
#include "engine/core/outcome.h"
#include "progress_line.h"

namespace vireth::tool {

class ClientWorkLine {
public:
    // The report to hand to the engine; it draws on this object, which must outlive the work.
    ClientWorkReport report();

    // Ends the line.
    void end() { _line.end(); }

private:
    ProgressLine _line;
    std::string _stage_text;
};

// Prints "result: True", or "result: False" with the error and the reason; gives the exit code.
int print_client_outcome(const Outcome& outcome);

}  // namespace vireth::tool
