#include "progress_line.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <utility>

#include "platform/platform.h"

namespace vireth::tool {

namespace {

// A few redraws a second look live; more would only make the terminal work.
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(250);
// The speed is measured over this much of the recent past, so that it follows a transfer that
// slows down or speeds up, yet does not jump with every chunk.
constexpr auto SPEED_WINDOW = std::chrono::seconds(5);
// Over a shorter span one chunk would give a wild figure, and a span of zero would divide by zero.
constexpr auto SHORTEST_SPEED_SPAN = std::chrono::milliseconds(200);

// With one decimal in the largest unit that fits; KB and MB of 1024 as the window writes them.
std::string size_text(double bytes) {
    const char* const units[] = {"KB", "MB", "GB"};
    if (bytes < 1024) {
        return std::to_string(static_cast<std::int64_t>(bytes)) + " B";
    }
    std::size_t unit = 0;
    bytes /= 1024;
    // Stops at the last unit, so 2048 GB stays "2048.0 GB".
    while (bytes >= 1024 && unit + 1 < std::size(units)) {
        bytes /= 1024;
        ++unit;
    }
    // Cuts instead of rounding: 1023.99 KB shows as "1023.9 KB", not as "1024.0 KB".
    const auto tenths = static_cast<std::int64_t>(std::floor(bytes * 10));
    return std::to_string(tenths / 10) + '.' + std::to_string(tenths % 10) + ' ' + units[unit];
}

std::string amount_text(ProgressUnit unit, std::int64_t current, std::int64_t total) {
    if (unit == ProgressUnit::BYTES) {
        std::string text = size_text(static_cast<double>(current));
        return total > 0 ? text + " / " + size_text(static_cast<double>(total)) : text;
    }
    std::string text = std::to_string(current);
    if (total > 0) {
        text += " / " + std::to_string(total);
    }
    return text + " files";
}

std::string speed_text(ProgressUnit unit, double per_second) {
    if (unit == ProgressUnit::BYTES) {
        return size_text(per_second) + "/s";
    }
    return std::to_string(static_cast<std::int64_t>(per_second)) + " files/s";
}

// "mm:ss", or "h:mm:ss" from an hour on.
std::string duration_text(double seconds) {
    const auto whole = static_cast<std::int64_t>(std::ceil(seconds));
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about "0" + std::string.
    const auto two_digits = [](std::int64_t value) {
        std::string digits = value < 10 ? "0" : "";
        digits += std::to_string(value);
        return digits;
    };
    std::string text = two_digits(whole / 60 % 60) + ':' + two_digits(whole % 60);
    if (whole >= 3600) {
        text = std::to_string(whole / 3600) + ':' + text;
    }
    return text;
}

}  // namespace

ProgressLine::ProgressLine() : _on_terminal(platform::standard_error_is_terminal()) {}

ProgressLine::~ProgressLine() {
    end();
}

void ProgressLine::begin(std::string label, ProgressUnit unit) {
    end();
    _label = std::move(label);
    _unit = unit;
    _reported = false;
    _current = 0;
    _total = 0;
    _samples.clear();
    _width = 0;
    _open = true;
    const auto now = Clock::now();
    // The zero point of the speed: the first report is measured from the beginning of the stage.
    _samples.push_back({now, 0});
    draw(now);
}

void ProgressLine::update(std::int64_t current, std::int64_t total) {
    if (!_open) {
        return;
    }
    _reported = true;
    _current = current;
    _total = total;
    _latest_drawn = false;
    const auto now = Clock::now();
    // An unknown total (0) can never count as done, so such a stage is drawn by the interval
    // alone.
    const bool stage_done = total > 0 && current >= total;
    if (stage_done || now - _last_drawn >= REDRAW_INTERVAL) {
        _samples.push_back({now, current});
        // Two samples stay however old they are; with reports more than five seconds apart there
        // would otherwise be no speed to show.
        while (_samples.size() > 2 && now - _samples.front().time > SPEED_WINDOW) {
            _samples.pop_front();
        }
        draw(now);
    }
}

void ProgressLine::relabel(std::string label) {
    if (!_open) {
        begin(std::move(label), ProgressUnit::FILES);
        return;
    }
    _label = std::move(label);
    draw(Clock::now());
}

ProgressCallback ProgressLine::stage(std::string label, ProgressUnit unit) {
    auto begun = std::make_shared<bool>(false);  // shared by every copy of the callback
    return [this, label = std::move(label), unit, begun](std::int64_t current, std::int64_t total) {
        if (!*begun) {
            *begun = true;
            begin(label, unit);
        }
        update(current, total);
    };
}

void ProgressLine::end() {
    if (!_open) {
        return;
    }
    // A report that came 100 ms after the last drawing was only stored; without this the line
    // would stop short of the final figures.
    if (!_latest_drawn) {
        draw(Clock::now());
    }
    if (_on_terminal) {
        std::cerr << '\n' << std::flush;
    }
    _open = false;
}

double ProgressLine::recent_speed() const {
    if (_samples.size() < 2) {
        return 0;
    }
    const std::chrono::duration<double> span = _samples.back().time - _samples.front().time;
    if (span < SHORTEST_SPEED_SPAN) {
        return 0;
    }
    return static_cast<double>(_samples.back().count - _samples.front().count) / span.count();
}

void ProgressLine::draw(Clock::time_point now) {
    // Set even without a terminal, so that the throttling in update() and the check in end() work
    // the same way.
    _last_drawn = now;
    _latest_drawn = true;
    if (!_on_terminal) {
        return;
    }
    std::string text = _label;
    if (_reported) {
        text += "  " + amount_text(_unit, _current, _total);
        if (_total > 0) {
            text += "  " + std::to_string(_current * 100 / _total) + '%';
        }
        const double speed = recent_speed();
        if (speed > 0) {
            text += "  " + speed_text(_unit, speed);
            if (_total > _current) {
                text +=
                    "  " + duration_text(static_cast<double>(_total - _current) / speed) + " left";
            }
        }
    }
    // Blanks out the end of a longer text drawn before; \r alone would leave it standing.
    const std::size_t width = text.size();
    if (width < _width) {
        text.append(_width - width, ' ');
    }
    // The width without the blanks: after 40 characters a text of 30 gets 10 blanks, and the next
    // one of 30 gets none.
    _width = width;
    std::cerr << '\r' << text << std::flush;
}

}  // namespace vireth::tool
