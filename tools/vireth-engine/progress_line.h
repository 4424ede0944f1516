#pragma once
// The live progress line of the long subcommands: on standard error, redrawn in place a few times
// a second, with the amount done, the speed and the time left. It is for a person at a terminal:
// when standard error is a pipe or a file nothing at all is written, so scripts and tests read
// the same output as without it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

#include "engine/transfer/transfer_public.h"

namespace vireth::tool {

enum class ProgressUnit { BYTES, FILES };

class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine();  // ends a line left open, as after Ctrl-C
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Starts a stage on a line of its own, after ending the previous stage's line, and shows
    // `label` at once, before the first report.
    void begin(std::string label, ProgressUnit unit);

    // One report of the stage in the ProgressCallback convention: (current, total), total 0 when
    // unknown. Redraws when a quarter of a second has passed since the last drawing, and at the
    // end of the stage (current == total).
    void update(std::int64_t current, std::int64_t total);

    // Shows `label` in place of the stage's label, at once; with no stage open, begins a line of
    // its own for it. For a status that changes within a stage, or that comes before the first.
    void relabel(std::string label);

    // For operations that report several stages through callbacks of their own: the callback
    // begins its stage at its first report.
    ProgressCallback stage(std::string label, ProgressUnit unit);

    // Draws the stage's last report if it is not on screen yet and ends the line.
    void end();

private:
    using Clock = std::chrono::steady_clock;

    struct Sample {
        Clock::time_point time;
        std::int64_t count;
    };

    void draw(Clock::time_point now);
    // Units per second over the last few seconds; 0 while too little time has passed.
    double recent_speed() const;

    const bool _on_terminal;
    bool _open = false;  // a stage's line is on screen and not yet ended
    std::string _label;
    ProgressUnit _unit = ProgressUnit::BYTES;
    bool _reported = false;  // a report of this stage has arrived
    std::int64_t _current = 0;
    std::int64_t _total = 0;
    bool _latest_drawn = true;
    Clock::time_point _last_drawn;
    std::deque<Sample> _samples;  // the count at each drawing, oldest first
    std::size_t _width = 0;       // of the text on screen, which a shorter one must blank out
};

}  // namespace vireth::tool
