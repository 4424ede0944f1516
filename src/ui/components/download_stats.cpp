#include "ui/components/download_stats.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLocale>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

using namespace vireth;

namespace {

constexpr qint64 BYTES_PER_KB = 1024;
constexpr qint64 BYTES_PER_MB = 1048576;
constexpr qint64 BYTES_PER_GB = 1073741824;
constexpr double MINIMUM_SAMPLE_INTERVAL = 0.1;  // seconds
// The speed, and so the time left, is what arrived over this many seconds: a line that is
// steady on average shows a steady time left, however its bursts fall.
constexpr double SPEED_WINDOW_SECONDS = 20.0;
// Far beyond any real transfer, and small enough to convert to a whole number safely.
constexpr double LONGEST_SHOWN_TIME = 1e12;  // seconds
const QString SEPARATOR = QStringLiteral(" \u00B7 ");

// The steady clock never goes back when the system time is changed, so elapsed times can't turn
// negative. Its starting point means nothing; only differences are used.
double monotonic_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// printf rounds halves to even, as the figures were always written.
QString fixed(double value, int decimals) {
    // snprintf cuts anything longer than the buffer instead of writing past it.
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return QString::fromLatin1(text);
}

// Two is a minimum width: 5 gives "05", while 100 hours stay "100".
QString two_digits(long long value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

long long whole_seconds(double seconds) {
    if (!(seconds > 0)) {
        return 0;  // a count past its total (or NaN) leaves nothing to wait for
    }
    // The cap comes before the cast, because converting a double that long long can't hold is
    // undefined. Fractions are dropped: 59.9 gives 59.
    return static_cast<long long>(std::min(seconds, LONGEST_SHOWN_TIME));
}

QLabel* make_label(QWidget* parent, Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    QFont label_font = label->font();
    label_font.setPointSize(10);
    label->setFont(label_font);
    label->setAlignment(alignment);
    return label;
}

}  // namespace

DownloadStats::DownloadStats(QWidget* parent)
    : QWidget(parent),
      _clock(monotonic_seconds),
      _left_label(make_label(this, Qt::AlignLeft)),
      _right_label(make_label(this, Qt::AlignRight)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(0);
    row->addWidget(_left_label);
    // The stretch takes the spare width and so keeps the two labels at opposite edges.
    row->addStretch();
    row->addWidget(_right_label);
    hide();
}

// To be set before tracking begins: stored times come from the clock in use then, and a difference
// between two clocks means nothing.
void DownloadStats::set_clock(Clock clock) {
    _clock = std::move(clock);
}

// With 1,572,864 of 3,145,728 bytes and an average of 1,048,576 bytes per second, the labels read
// "50% · 1.5 / 3.0 MB" and "1.0 MB/s · ETA 00:01".
void DownloadStats::update_stats(qint64 current_bytes, qint64 total_bytes) {
    _current_bytes = current_bytes;
    _total_bytes = total_bytes;
    if (total_bytes <= 0) {
        // No length announced: what has arrived so far, and how fast.
        const std::optional<double> average = sample_speed(current_bytes);
        if (current_bytes <= 0) {
            _left_label->setText(QStringLiteral("Starting download..."));
            _right_label->setText(QStringLiteral("Calculating..."));
            return;
        }
        _left_label->setText(_format_amount(current_bytes, current_bytes) + QLatin1Char(' ') +
                             _unit_for(current_bytes) + QStringLiteral(" downloaded"));
        // Without a new average the last speed stays; the placeholder is written only where there
        // is no text yet.
        if (average) {
            _right_label->setText(_format_speed(*average));
        } else if (_right_label->text().isEmpty()) {
            _right_label->setText(QStringLiteral("Calculating..."));
        }
        return;
    }
    // Truncated rather than rounded, so 99.9 shows as 99% and 100% waits for the last byte.
    const double percent =
        std::trunc(static_cast<double>(current_bytes) / static_cast<double>(total_bytes) * 100.0);
    _left_label->setText(QStringLiteral("%1%").arg(fixed(percent, 0)) + SEPARATOR +
                         _format_amount(current_bytes, total_bytes) + QStringLiteral(" / ") +
                         _format_amount(total_bytes, total_bytes) + QLatin1Char(' ') +
                         _unit_for(total_bytes));
    const std::optional<double> average = sample_speed(current_bytes);
    if (!average) {
        return;
    }
    // An average of zero must not be divided by. A count past its total gives a negative time,
    // which whole_seconds turns into 0.
    const double remaining =
        *average > 0 ? static_cast<double>(total_bytes - current_bytes) / *average : 0.0;
    _right_label->setText(_format_speed(*average) + SEPARATOR + QStringLiteral("ETA ") +
                          _format_time_eta(remaining));
}

std::optional<double> DownloadStats::sample_speed(qint64 current_bytes) {
    const double now = _clock();
    if (!_start_time) {
        begin_tracking(now);
    }
    // Speed counts only what this try of the download fetched: a download that continues a
    // kept part starts at the kept amount, and one that starts again falls back to zero.
    if (!_counting_from || current_bytes < _last_bytes) {
        _counting_from = current_bytes;
        _last_bytes = current_bytes;
        _speed_window.clear();
        if (current_bytes > 0) {
            _last_update_time = now;
            _speed_window.emplace_back(now, current_bytes);
            return std::nullopt;
        }
        _speed_window.emplace_back(*_last_update_time, current_bytes);
    }
    const double elapsed = now - *_last_update_time;
    if (elapsed < MINIMUM_SAMPLE_INTERVAL) {
        return std::nullopt;
    }
    _last_update_time = now;
    _last_bytes = current_bytes;
    _speed_window.emplace_back(now, current_bytes);
    // The oldest point kept is the last one at or before the window's start, so that the
    // window spans its whole length once the download has run that long.
    while (_speed_window.size() > 2 && _speed_window[1].first <= now - SPEED_WINDOW_SECONDS) {
        _speed_window.pop_front();
    }
    const auto& [since, from] = _speed_window.front();
    return static_cast<double>(current_bytes - from) / (now - since);
}

void DownloadStats::start_extraction() {
    clear_tracking();
    _left_label->setText(QStringLiteral("Extracting..."));
    _right_label->clear();
    show();
}

// The byte fields hold entry counts here. 1234 of 5000 gives "Extracting 1,234 of 5,000 files" and
// 24%; without a known count the earlier text stays.
void DownloadStats::update_extraction(qint64 entries_done, qint64 entry_count) {
    _current_bytes = entries_done;
    _total_bytes = entry_count;
    if (entry_count <= 0) {
        return;
    }
    // A fixed locale keeps the digit grouping the same on every system, matching the English text.
    const QLocale english(QLocale::English);
    _left_label->setText(QStringLiteral("Extracting %1 of %2 files")
                             .arg(english.toString(entries_done), english.toString(entry_count)));
    const double percent =
        std::trunc(static_cast<double>(entries_done) / static_cast<double>(entry_count) * 100.0);
    _right_label->setText(QStringLiteral("%1%").arg(fixed(percent, 0)));
}

void DownloadStats::clear_figures() {
    clear_tracking();
    _left_label->clear();
    _right_label->clear();
    setVisible(_place_kept);
}

void DownloadStats::set_place_kept(bool kept) {
    _place_kept = kept;
    if (_left_label->text().isEmpty() && _right_label->text().isEmpty()) {
        setVisible(kept);
    }
}

void DownloadStats::reset() {
    _left_label->clear();
    _right_label->clear();
    clear_tracking();
    hide();
}

void DownloadStats::clear_tracking() {
    _start_time.reset();
    _last_update_time.reset();
    _last_bytes = 0;
    _current_bytes = 0;
    _total_bytes = 0;
    _counting_from.reset();
    _speed_window.clear();
}

void DownloadStats::start_download(qint64 total_bytes) {
    // Cleared first, because update_stats keeps whatever speed text it finds until there is a new
    // average.
    _right_label->clear();
    begin_tracking(_clock());
    _current_bytes = 0;
    _total_bytes = total_bytes;
    show();
    // Shows the opening figures, but also takes zero as the baseline. If that stayed, 500 MB kept
    // from before and reported after one second would count as 500 MB/s.
    update_stats(0, total_bytes);
    _counting_from.reset();  // the first real report, kept bytes included, is where counting begins
}

void DownloadStats::show_paused() {
    _right_label->setText(QStringLiteral("Paused"));
}

void DownloadStats::continue_download() {
    begin_tracking(_clock());
    _right_label->setText(QStringLiteral("Calculating..."));
}

void DownloadStats::finish_download() {
    _left_label->setText(QStringLiteral("100%"));
    _right_label->setText(QStringLiteral("Complete"));
}

void DownloadStats::begin_tracking(double now) {
    _start_time = now;
    _last_update_time = now;
    _last_bytes = 0;
    _counting_from.reset();
    _speed_window.clear();
}

QString DownloadStats::_format_speed(double bytes_per_second) {
    // Counts that went down between samples give a negative average; no speed is shown as 0.
    const double speed = bytes_per_second > 0 ? bytes_per_second : 0.0;
    if (speed < 1024) {
        return fixed(speed, 0) + QStringLiteral(" B/s");
    }
    if (speed < 1048576) {
        return fixed(speed / 1024, 1) + QStringLiteral(" KB/s");
    }
    return fixed(speed / 1048576, 1) + QStringLiteral(" MB/s");
}

// The limits must match those in _format_amount, which picks the divisor for the same scale;
// otherwise number and unit would disagree.
QString DownloadStats::_unit_for(qint64 scale) {
    if (scale < BYTES_PER_MB) {
        return QStringLiteral("KB");
    }
    return scale < BYTES_PER_GB ? QStringLiteral("MB") : QStringLiteral("GB");
}

// The scale is apart from the amount so that both halves of "0.5 / 2.0 GB" use the total's unit.
QString DownloadStats::_format_amount(qint64 bytes, qint64 scale) {
    const qint64 unit = scale < BYTES_PER_MB   ? BYTES_PER_KB
                        : scale < BYTES_PER_GB ? BYTES_PER_MB
                                               : BYTES_PER_GB;
    return fixed(static_cast<double>(bytes) / static_cast<double>(unit), 1);
}

// Hours appear only when needed: 125 seconds give "02:05", 3725 give "01:02:05".
QString DownloadStats::_format_time_eta(double seconds) {
    const long long total = whole_seconds(seconds);
    if (total < 60) {
        return QStringLiteral("00:") + two_digits(total);
    }
    if (total < 3600) {
        return two_digits(total / 60) + QLatin1Char(':') + two_digits(total % 60);
    }
    return two_digits(total / 3600) + QLatin1Char(':') + two_digits(total % 3600 / 60) +
           QLatin1Char(':') + two_digits(total % 60);
}
