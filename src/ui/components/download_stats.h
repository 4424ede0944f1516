#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <optional>
#include <utility>

// The line under the progress bar. During a download: percentage and amount on the left (in KB,
// MB or GB, whichever fits the size), speed and remaining time on the right; without an
// announced length, the amount so far and the speed. During an extraction: how many of the
// archive's entries are out, and the percentage. While an installer runs: nothing, since there
// is nothing to count.
class DownloadStats : public QWidget {
    Q_OBJECT

public:
    // Seconds on a clock that never jumps; a wall clock set back or forward mid-transfer
    // would otherwise yield absurd speeds.
    using Clock = std::function<double()>;

    explicit DownloadStats(QWidget* parent = nullptr);

    void update_stats(qint64 current_bytes, qint64 total_bytes);
    void reset();
    void start_download(qint64 total_bytes);
    void finish_download();
    // A paused download keeps its amount on the line; a speed and a time left would be news of
    // a transfer that is not running.
    void show_paused();
    // The paused download goes on: the amount stays until the next report, and the speed is
    // measured afresh from there.
    void continue_download();

    // Entries of an archive instead of bytes: no speed, no remaining time.
    void start_extraction();
    void update_extraction(qint64 entries_done, qint64 entry_count);

    // Empties the line and ends tracking; the line keeps its place on screen unless told not to.
    void clear_figures();
    // Whether the empty line keeps its place (shows, blank) or gives it up (hides) until its
    // next figures: a short window needs the room for the cards.
    void set_place_kept(bool kept);

    // Replaces the monotonic clock, so that a test can decide how much time passes.
    void set_clock(Clock clock);

    QLabel* left_label() const { return _left_label; }
    QLabel* right_label() const { return _right_label; }
    // The (time, bytes) points the speed is measured over: this try's, the last 20 seconds.
    const std::deque<std::pair<double, qint64>>& speed_window() const { return _speed_window; }

private:
    static QString _format_speed(double bytes_per_second);
    // An amount in the unit that fits `scale` (KB below a megabyte, MB below a gigabyte, GB
    // above), one decimal, without the unit's name.
    static QString _format_amount(qint64 bytes, qint64 scale);
    // The unit _format_amount uses for `scale`: "KB", "MB" or "GB".
    static QString _unit_for(qint64 scale);
    static QString _format_time_eta(double seconds);

    void begin_tracking(double now);
    void clear_tracking();
    // Takes a point when enough time has passed; the bytes a second over the window, if any.
    std::optional<double> sample_speed(qint64 current_bytes);

    Clock _clock;
    bool _place_kept = true;
    std::optional<double> _start_time;
    std::optional<double> _last_update_time;
    qint64 _last_bytes = 0;
    // Where this try of the download began counting; unset until its first report.
    std::optional<qint64> _counting_from;
    qint64 _current_bytes = 0;
    qint64 _total_bytes = 0;
    std::deque<std::pair<double, qint64>> _speed_window;
    QLabel* _left_label;
    QLabel* _right_label;
};

// Global for the style sheet's type selectors (see glass_card.h).
namespace vireth {
using ::DownloadStats;
}  // namespace vireth
