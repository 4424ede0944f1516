#pragma once
// What the window shows, as one value, and the pure rule that derives it from what the install
// session knows. The window draws the value and decides nothing; a new action or requirement
// changes the facts, this rule and its table of tests, not the window's flow.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/requirements/requirements_public.h"
#include "engine/transfer/transfer_public.h"
#include "ui/test_overrides.h"
#include "ui/ui_phase.h"

namespace vireth {

// A step of an install that failed, and why in a few words for the player (empty when unknown).
struct StepFailure {
    Requirement step;
    std::string reason;
    // How the status line names the step when the table's name is not what it did ("Game
    // repair"); empty: the table's.
    std::string step_name = {};

    bool operator==(const StepFailure&) const = default;
};

// What the session is doing: one job at a time, and the check that verifies an install is part of
// that install.
enum class Activity {
    IDLE,
    CHECKING,    // a check of its own: the first, or one asked for
    INSTALLING,  // an install's worker runs
    // A worker reads the installed client's files: its end needs no check, which would judge
    // the files by their sizes again.
    VERIFYING,
    CHECKING_INSTALL,  // the install's worker has ended; the check that verifies it runs
    // The player paused the install's download: its part is kept, and nothing runs until they
    // continue it (or close, which needs no question then).
    PAUSED,
};

// A check runs (of its own, or after an install).
bool is_checking(Activity activity);
// An install has started and the check that verifies it has not delivered yet.
bool is_installing(Activity activity);
// An install's or a verify's worker runs.
bool is_worker_installing(Activity activity);

// Everything the session knows that bears on the screen.
struct SessionFacts {
    // The last check's results; none before the first has delivered.
    std::optional<CheckResults> results;
    // The developer overrides and whether the cards show them: a check shows the real results,
    // a change of the overrides the results they give.
    OverrideMap overrides;
    bool cards_show_overrides = false;
    Activity activity = Activity::IDLE;
    // The status line's text while the install runs.
    std::string install_status;
    // The steps of the last install that failed, each with why when it knew, and where the log
    // is.
    std::vector<StepFailure> failures;
    std::string log_location;
    // Said at once when the game folder cannot be written; no install is offered then.
    std::string unwritable_notice;
    // Why config.json could not be used, where it could not: the defaults stand in for it.
    std::string config_notice;
    // The game folder holds the installer's record of a client: its files can be verified.
    bool client_recorded = false;
    // The last check's question about a new client failed or found no answer in time.
    bool update_unanswered = false;
    // The install's download under way can be paused (an archive's download, not an update's
    // reads and pieces).
    bool download_pausable = false;
    // While paused: what the status line says ("Paused - 59 % of the game client downloaded").
    std::string paused_status;
    // Each archive as the last check found it, by requirement: a part of its download kept to
    // continue from, else its length as the server gave it (0 while unknown; only the client's
    // is asked).
    std::array<std::optional<KeptDownload>, REQUIREMENT_COUNT> kept_parts{};
    std::array<std::int64_t, REQUIREMENT_COUNT> archive_lengths{};
};

enum class StatusTone { NORMAL, FAILURE, ARCHITECTURE_ERROR };

// The progress bar: busy while a check runs, empty until something runs, counting what the
// stages of a running install report, and stopped where a failed step left it (in red).
// While paused, the bar and the statistics line stay where the download left them.
enum class ProgressMode { BUSY, EMPTY, COUNTING, PAUSED, FAILED };

// Which page of the window shows.
enum class Page { REQUIREMENTS, READY };

struct CardView {
    CheckStatus status = CheckStatus::WAITING;
    std::string details;
    // The pill's word where it is not the status's ("UPDATE"); empty otherwise.
    std::string pill = {};
    // Said after the subtitle: how much the download is ("Download: 312.0 MB"), or how much of
    // it is kept ("Kept: 184.1 MB of 312.0 MB"). Empty: nothing.
    std::string note = {};

    bool operator==(const CardView&) const = default;
};

// The install area's first row while an install runs: "Pause" during a download, disabled during
// the other stages, "Continue" while paused; outside an install, "Auto Install All".
enum class PauseOffer { NONE, PAUSE, PAUSE_UNAVAILABLE, CONTINUE };

inline constexpr const char* AUTO_INSTALL_TEXT = "⚡ Auto Install All";
inline constexpr const char* AUTO_INSTALL_NAME = "Auto Install All";

struct ButtonsView {
    // Which install buttons show; "Exit" always does, enabled (while an install runs it asks
    // before it stops it).
    bool auto_install = true;
    std::array<bool, REQUIREMENT_COUNT> install{true, true, true, true};  // by requirement
    // The game's button names what it will do: download, repair or update the client.
    std::string client_button_text = requirement_info(Requirement::GAME_FILES).install->button_text;
    bool install_enabled = false;
    PauseOffer pause = PauseOffer::NONE;
    // "Continue download (59 %)" when the start found a kept part of a missing requirement's
    // download (the first in install order); the name is what screen readers say, without the
    // symbol.
    std::string auto_install_text = AUTO_INSTALL_TEXT;
    std::string auto_install_name = AUTO_INSTALL_NAME;

    bool operator==(const ButtonsView&) const = default;
};

struct SessionView {
    UIPhase phase = UIPhase::SYSTEM_CHECK;
    Page page = Page::REQUIREMENTS;
    // None before the first check: the cards keep their waiting look.
    std::optional<std::array<CardView, REQUIREMENT_COUNT>> cards;
    ButtonsView buttons;
    std::string status_text;
    StatusTone status_tone = StatusTone::NORMAL;
    ProgressMode progress = ProgressMode::BUSY;
    // "Verify Game Files" shows on the ready page: a recorded client, and nothing running.
    bool verify_offered = false;
    // "Open log" under the status line, which names the steps of the last install that failed.
    bool open_log_offered = false;
    // "Try now" beside the status line while a download waits to try again.
    bool try_now_offered = false;
    // A quiet line on the ready page when the question about a new client found no answer
    // (UPDATE_UNANSWERED_TEXT); empty otherwise.
    std::string update_notice;

    bool operator==(const SessionView&) const = default;
};

inline constexpr const char* STATUS_CHECKING = "Checking system requirements...";
inline constexpr const char* STATUS_MISSING =
    "Some requirements are missing. Use the buttons above to install.";
// When the game's files are all that is missing, and an installed client asks for a repair or
// an update.
inline constexpr const char* STATUS_REPAIR =
    "Some game files are missing or damaged. Repair the game to play.";
inline constexpr const char* STATUS_UPDATE =
    "A new version of the game is available. Update the game to play.";
inline constexpr const char* STATUS_ARCHITECTURE_ERROR = "ERROR: 64-bit Windows required";
inline constexpr const char* UPDATE_UNANSWERED_TEXT = "Could not check for updates";

// "Paused - 59 % of the game client downloaded", or with the amount when the length is not
// known ("Paused - 12.0 MB of the game client downloaded").
std::string paused_text(Requirement step, std::int64_t current, std::int64_t total);

// The results the session acts on: the real ones with the overrides applied.
CheckResults effective_results(const SessionFacts& facts);

// "VC++ installation failed: REASON. Log: PATH", or "... failed - see PATH" without a reason;
// several failed steps each with their reason: "VC++ installation failed: REASON. DirectX
// installation failed: REASON. Log: PATH".
std::string failure_text(const std::vector<StepFailure>& failures, const std::string& log_location);

SessionView view_of(const SessionFacts& facts);

// What the status line says at once when the window closes while a runtime's installer runs
// ("Waiting for the VC++ installer to finish..."): closing waits a moment for it. Empty when no
// installer runs.
std::string closing_status(const SessionView& view);

}  // namespace vireth
