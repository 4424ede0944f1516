// The rule that turns what the install session knows into what the window shows, case by case.

#include "ui/session_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/check_results.h"

namespace vireth {
namespace {

using test_support::four_results;

// Short aliases keep the result tables readable. In four_results the second, third and fourth
// values line up with the VC++, DirectX and client button flags: (OK, MISSING, OK, MISSING) goes
// with {auto true, VC++ true, DirectX false, client true}.
constexpr CheckStatus OK = CheckStatus::OK;
constexpr CheckStatus MISSING = CheckStatus::MISSING;
constexpr CheckStatus ERROR = CheckStatus::ERROR;

// The same constant goes into the facts and into the expected status lines, so a row proves that
// the path shown is the one the session was given.
constexpr const char* LOG = "/games/Vireth/Vireth_Installer.log";

// Activity keeps its default here, which the rows treat as nothing running. Callers add failures,
// notices or another activity on top of the returned copy.
SessionFacts checked(CheckResults results) {
    SessionFacts facts;
    facts.results = std::move(results);
    facts.log_location = LOG;
    return facts;
}

// The facts come in by value, so one set can serve as the idle case and as the base of several
// running ones. With worker_running false the result is the check that follows an install, which
// still belongs to the INSTALLING phase.
SessionFacts installing(SessionFacts facts, bool worker_running) {
    facts.activity = worker_running ? Activity::INSTALLING : Activity::CHECKING_INSTALL;
    // The text is set for the closing check as well. The InstallIsVerified row expects
    // STATUS_CHECKING all the same, so it shows that a leftover worker message is not displayed
    // once the check runs.
    facts.install_status = "Downloading VC++ Runtime...";
    return facts;
}

// The results stay as the check found them; only the override says DirectX is missing. A row built
// from all-OK results can therefore leave the ready phase for no other reason.
SessionFacts with_dx_forced(SessionFacts facts) {
    facts.overrides = {{Requirement::VC_RUNTIME, OverrideMode::AUTO},
                       {Requirement::DIRECTX, OverrideMode::FORCE_MISSING},
                       {Requirement::GAME_FILES, OverrideMode::AUTO}};
    // A separate switch from the overrides themselves: the phase and the buttons follow the
    // overrides, while the cards show them only when this is set.
    facts.cards_show_overrides = true;
    return facts;
}

// One row of the rule's table: the facts that go in and what must come out. The facts are held by
// value, so a row does not depend on the locals it was built from.
struct ViewCase {
    const char* name;
    SessionFacts facts;
    UIPhase phase;
    Page page;
    // The order is a convention shared with the vector built in DerivesWhatTheWindowShows; a
    // change in one place must be made in the other.
    std::vector<bool> buttons;  // shown: auto, VC++, DirectX, client
    bool install_enabled;
    std::string status;
    StatusTone tone;
    ProgressMode progress;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ViewCase. Without it a failing row would be printed as a dump of the object's bytes.
void PrintTo(const ViewCase& value, std::ostream* out) {
    *out << value.name;
}

// Facts that need more than one helper call are built first and then copied into the rows. Each
// variant starts from a fresh or copied set, so a notice or failure added to one does not leak
// into another.
std::vector<ViewCase> cases() {
    const CheckResults all_ok = four_results(OK, OK, OK, OK);
    const CheckResults two_missing = four_results(OK, MISSING, OK, MISSING);
    // No results are set, as before the first check has finished. The row expects the buttons to
    // be shown but disabled, and the parameterised test expects no cards.
    SessionFacts first_check;
    first_check.activity = Activity::CHECKING;
    SessionFacts unwritable = checked(two_missing);
    // This notice already ends with its own log reference. The expected status is the notice word
    // for word, so the log location from the facts must not be appended a second time.
    unwritable.unwritable_notice = "This folder cannot be written: /games/Vireth. Log: x";
    SessionFacts bad_config = checked(two_missing);
    // Unlike the folder notice, this one has no closing full stop and no log reference; the
    // expected line adds ". Log: " and the path.
    bad_config.config_notice =
        "config.json could not be used: parse error at line 3, column 1: syntax error; the "
        "defaults apply";
    // Copied so that the config notice and a failure are present together. The expected line names
    // only the failure, which fixes the order: failure first, then config notice, then the general
    // status.
    SessionFacts bad_config_failed = bad_config;
    bad_config_failed.failures = {{Requirement::VC_RUNTIME, "the connection was lost"}};
    SessionFacts failed = checked(two_missing);
    failed.failures = {
        {Requirement::VC_RUNTIME, "the download server answered 404 instead of the file"}};
    SessionFacts failed_without_reason = checked(two_missing);
    // An empty reason changes the sentence: with a single failure the line becomes "VC++
    // installation failed - see " and the path, with no colon left hanging.
    failed_without_reason.failures = {{Requirement::VC_RUNTIME, ""}};
    SessionFacts two_failed = checked(four_results(OK, MISSING, MISSING, OK));
    SessionFacts repair_failed = checked(four_results(OK, OK, OK, MISSING));
    // The third value replaces the usual wording of the step, giving "Game repair failed: ..." in
    // the status. The other failures leave it out and are named after their requirement, as in
    // "VC++ installation failed".
    repair_failed.failures = {{Requirement::GAME_FILES, "the connection was lost", "Game repair"}};
    // One failure with a reason and one without, in that order. The line joins them as separate
    // sentences, "VC++ installation failed: the connection was lost. DirectX installation
    // failed.", and gives the log path once at the end.
    two_failed.failures = {{Requirement::VC_RUNTIME, "the connection was lost"},
                           {Requirement::DIRECTX, ""}};
    // Two rows are easily confused. An ERROR on VC++ alone keeps the install phase but shows no
    // buttons, with installing still enabled; ERROR in all four shows every button, disabled, with
    // a status and tone of its own. Among the running rows, the worker gives COUNTING and the
    // check after it BUSY.
    return {
        {"FirstCheckRuns",
         first_check,
         UIPhase::SYSTEM_CHECK,
         Page::REQUIREMENTS,
         {true, true, true, true},
         false,
         STATUS_CHECKING,
         StatusTone::NORMAL,
         ProgressMode::BUSY},
        {"SomethingMissing",
         checked(two_missing),
         UIPhase::INSTALL_PHASE,
         Page::REQUIREMENTS,
         {true, true, false, true},
         true,
         STATUS_MISSING,
         StatusTone::NORMAL,
         ProgressMode::EMPTY},
        {"AnErrorAloneOffersNoInstall",
         checked(four_results(OK, ERROR, OK, OK)),
         UIPhase::INSTALL_PHASE,
         Page::REQUIREMENTS,
         {false, false, false, false},
         true,
         STATUS_MISSING,
         StatusTone::NORMAL,
         ProgressMode::EMPTY},
        {"EverythingInPlace",
         checked(all_ok),
         UIPhase::READY_PHASE,
         Page::READY,
         {false, false, false, false},
         true,
         STATUS_CHECKING,
         StatusTone::NORMAL,
         ProgressMode::EMPTY},
        {"ArchitectureError",
         checked(four_results(ERROR, ERROR, ERROR, ERROR)),
         UIPhase::INSTALL_PHASE,
         Page::REQUIREMENTS,
         {true, true, true, true},
         false,
         STATUS_ARCHITECTURE_ERROR,
         StatusTone::ARCHITECTURE_ERROR,
         ProgressMode::EMPTY},
        {"FolderCannotBeWritten",
         unwritable,
         UIPhase::INSTALL_PHASE,
         Page::REQUIREMENTS,
         {true, true, false, true},
         false,
         unwritable.unwritable_notice,
         StatusTone::FAILURE,
         ProgressMode::EMPTY},
        {"InstallRuns",
         installing(checked(two_missing), true),
         UIPhase::INSTALLING,
         Page::REQUIREMENTS,
         {true, true, false, true},
         false,
         "Downloading VC++ Runtime...",
         StatusTone::NORMAL,
         ProgressMode::COUNTING},
        {"InstallIsVerified",
         installing(checked(two_missing), false),
         UIPhase::INSTALLING,
         Page::REQUIREMENTS,
         {true, true, false, true},
         false,
         STATUS_CHECKING,
         StatusTone::NORMAL,
         ProgressMode::BUSY},
        {"AnUnusableConfigIsNamedWhereTheMissingOnesWouldBe",
         bad_config,
         UIPhase::INSTALL_PHASE,
         Page::REQUIREMENTS,
         {true, true, false, true},
         true,
         std::string("config.json could not be used: parse error at line 3, column 1: syntax "
                     "error; the defaults apply. Log: ") +
             LOG,
         StatusTone::FAILURE,
         ProgressMode::EMPTY},
        {"AFailureIsNamedBeforeAnUnusableConfig",
         bad_config_failed,
         UIPhase::INSTALL_PHASE,
         Page::REQUIREMENTS,
         {true, true, false, true},
         true,
         std::string("VC++ installation failed: the connection was lost. Log: ") + LOG,
         StatusTone::FAILURE,
         ProgressMode::FAILED},
        {"FailedStepIsNamed",
         failed,
         UIPhase::INSTALL_PHASE,
         Page::REQUIREMENTS,
         {true, true, false, true},
         true,
         std::string("VC++ installation failed: the download server answered 404 instead of the "
                     "file. Log: ") +
             LOG,
         StatusTone::FAILURE,
         ProgressMode::FAILED},
        {"FailedStepWithoutReason",
         failed_without_reason,
         UIPhase::INSTALL_PHASE,
         Page::REQUIREMENTS,
         {true, true, false, true},
         true,
         std::string("VC++ installation failed - see ") + LOG,
         StatusTone::FAILURE,
         ProgressMode::FAILED},
        {"EveryFailedStepIsNamed",
         two_failed,
         UIPhase::INSTALL_PHASE,
         Page::REQUIREMENTS,
         {true, true, true, false},
         true,
         std::string("VC++ installation failed: the connection was lost. DirectX installation "
                     "failed. Log: ") +
             LOG,
         StatusTone::FAILURE,
         ProgressMode::FAILED},
        // A repair or an update of the client is named as what it did.
        {"TheGamesStepIsNamedByWhatItDid",
         repair_failed,
         UIPhase::INSTALL_PHASE,
         Page::REQUIREMENTS,
         {true, false, false, true},
         true,
         std::string("Game repair failed: the connection was lost. Log: ") + LOG,
         StatusTone::FAILURE,
         ProgressMode::FAILED},
        {"OverrideLeavesTheReadyPhase",
         with_dx_forced(checked(all_ok)),
         UIPhase::INSTALL_PHASE,
         Page::REQUIREMENTS,
         {true, false, true, false},
         true,
         STATUS_MISSING,
         StatusTone::NORMAL,
         ProgressMode::EMPTY},
        // Back from the ready phase through the overrides, the next install shows its progress
        // bar and statistics: they are on the page the install shows.
        {"InstallAfterOverrideLeftReady",
         installing(with_dx_forced(checked(all_ok)), true),
         UIPhase::INSTALLING,
         Page::REQUIREMENTS,
         {true, false, true, false},
         false,
         "Downloading VC++ Runtime...",
         StatusTone::NORMAL,
         ProgressMode::COUNTING},
    };
}

// Needs no state of its own; it ties the test body to ViewCase, and the suite is filled by the
// instantiation below.
class SessionViewRule : public ::testing::TestWithParam<ViewCase> {};

TEST_P(SessionViewRule, DerivesWhatTheWindowShows) {
    const ViewCase& expected = GetParam();
    const SessionView view = view_of(expected.facts);
    EXPECT_EQ(view.phase, expected.phase);
    EXPECT_EQ(view.page, expected.page);
    const ButtonsView& buttons = view.buttons;
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping:
    // without them the commas in the list would split the macro's arguments.
    EXPECT_EQ(
        (std::vector<bool>{buttons.auto_install, buttons.install[index_of(Requirement::VC_RUNTIME)],
                           buttons.install[index_of(Requirement::DIRECTX)],
                           buttons.install[index_of(Requirement::GAME_FILES)]}),
        expected.buttons);
    EXPECT_EQ(buttons.install_enabled, expected.install_enabled);
    // The ready page's row still has to fill in a status and a tone, but they are not compared, so
    // its STATUS_CHECKING says nothing about that page. Phase, buttons and progress are compared
    // for both pages.
    if (expected.page == Page::REQUIREMENTS) {
        EXPECT_EQ(view.status_text, expected.status);
        EXPECT_EQ(view.status_tone, expected.tone);
    }
    EXPECT_EQ(view.progress, expected.progress);
    // Cards exist exactly when there are results. FirstCheckRuns is the row without them; the
    // tests further down dereference the cards directly because their facts have results.
    EXPECT_EQ(view.cards.has_value(), expected.facts.results.has_value());
}

// The row's name becomes part of the test's name. GoogleTest accepts only letters, digits and
// underscores there and needs each name to be unique, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(Facts, SessionViewRule, ::testing::ValuesIn(cases()),
                         [](const auto& test) { return std::string(test.param.name); });

// A check shows the real results on the cards; a change of the overrides the forced ones.
TEST(SessionViewCards, ShowTheOverridesOnlyAfterTheyChanged) {
    // All real results are OK, so a MISSING on the DirectX card can come only from the override.
    SessionFacts facts = with_dx_forced(checked(four_results(OK, OK, OK, OK)));
    // Copied, not bound by reference: the view is a temporary and its cards are gone at the end of
    // this statement.
    const CardView forced = (*view_of(facts).cards)[index_of(Requirement::DIRECTX)];
    EXPECT_EQ(forced.status, MISSING);
    EXPECT_EQ(forced.details, OVERRIDE_DETAILS);
    // Only the switch for the cards is cleared; the forced override stays in the facts. That is
    // why the card returns to OK while the phase does not return to ready.
    facts.cards_show_overrides = false;
    EXPECT_EQ((*view_of(facts).cards)[index_of(Requirement::DIRECTX)].status, OK);
    EXPECT_EQ(view_of(facts).phase, UIPhase::INSTALL_PHASE) << "the phase follows the overrides";
}

// The game's button names what the game-files check asks for.
TEST(SessionViewButtons, NameTheGamesRemedy) {
    // The first three rows have the same status and differ only in the details text, so that text
    // is what selects the remedy. Rewording the check's messages can therefore change the button.
    const struct {
        CheckResult game_files;
        const char* button;
        const char* status;  // with everything else in place
    } cases[] = {
        {{MISSING, "main.exe or Launcher.exe not found"}, "Download Game Client", STATUS_MISSING},
        {{MISSING, "2 files missing or damaged: main.exe, data/a.pak"},
         "Repair Game",
         STATUS_REPAIR},
        {{MISSING, "Update available (123 MB)"}, "Update Game", STATUS_UPDATE},
        {{OK, "main.exe found"}, "Download Game Client", ""},
    };
    for (const auto& c : cases) {
        CheckResults results = four_results(OK, OK, OK, OK);
        results[Requirement::GAME_FILES] = c.game_files;
        // The results are copied into the facts, which leaves the local set free to be changed
        // again for the second half of the loop.
        const SessionView view = view_of(checked(results));
        EXPECT_EQ(view.buttons.client_button_text, c.button) << c.game_files.details;
        // The pill says "UPDATE" while a new client waits; else the status's word.
        EXPECT_EQ((*view.cards)[index_of(Requirement::GAME_FILES)].pill,
                  c.status == std::string(STATUS_UPDATE) ? "UPDATE" : "");
        // The button's text is compared in every row, but it is shown only when the client is
        // missing. For the OK row the text is the default one on a hidden button.
        EXPECT_EQ(view.buttons.install[index_of(Requirement::GAME_FILES)],
                  c.game_files.status == MISSING);
        // With the client OK everything is in place and the ready page comes up, so that row's
        // empty status is a filler and is skipped here.
        if (view.page == Page::REQUIREMENTS) {
            EXPECT_EQ(view.status_text, c.status);
        }
        // Anything else missing as well: the general request.
        results[Requirement::DIRECTX] = {MISSING, ""};
        // A specific request holds only while the client is the sole thing missing: the repair row
        // gives STATUS_REPAIR above and STATUS_MISSING here, once DirectX is missing too.
        if (c.game_files.status == MISSING) {
            EXPECT_EQ(view_of(checked(results)).status_text, STATUS_MISSING);
        }
    }
}

// The install area's first row: "Pause" while an archive downloads, disabled in the other
// stages, "Continue" while paused, and otherwise "Auto Install All" as before.
TEST(SessionViewPause, IsOfferedWhileADownloadRunsAndContinueWhilePaused) {
    const SessionFacts idle = checked(four_results(OK, MISSING, OK, MISSING));
    SessionFacts downloading = installing(idle, true);
    // This flag is the only difference from the unpacking facts, so it alone decides between PAUSE
    // and PAUSE_UNAVAILABLE.
    downloading.download_pausable = true;
    SessionFacts unpacking = installing(idle, true);
    SessionFacts paused = installing(idle, true);
    // Replaces the INSTALLING activity set by the helper. The old "Downloading VC++ Runtime..."
    // text is still in the facts, so the last check of this test also shows that the paused text
    // takes its place.
    paused.activity = Activity::PAUSED;
    paused.paused_status = "Paused - 59 % of the VC++ Runtime downloaded";
    // Everything is OK here, so the view has to follow the VERIFYING activity and not the results:
    // progress counts and installing is disabled although nothing is missing.
    SessionFacts verifying = installing(checked(four_results(OK, OK, OK, OK)), true);
    verifying.activity = Activity::VERIFYING;
    const struct {
        const char* name;
        SessionFacts facts;
        PauseOffer pause;
        ProgressMode progress;
        bool install_enabled;
    } cases[] = {
        {"idle", idle, PauseOffer::NONE, ProgressMode::EMPTY, true},
        {"downloading", downloading, PauseOffer::PAUSE, ProgressMode::COUNTING, false},
        {"unpacking", unpacking, PauseOffer::PAUSE_UNAVAILABLE, ProgressMode::COUNTING, false},
        {"paused", paused, PauseOffer::CONTINUE, ProgressMode::PAUSED, false},
        {"verifying", verifying, PauseOffer::NONE, ProgressMode::COUNTING, false},
        {"checking after the install", installing(idle, false), PauseOffer::NONE,
         ProgressMode::BUSY, false},
    };
    // All rows share one test, so the name is added to each message to tell which one failed.
    for (const auto& c : cases) {
        const SessionView view = view_of(c.facts);
        EXPECT_EQ(view.buttons.pause, c.pause) << c.name;
        EXPECT_EQ(view.progress, c.progress) << c.name;
        EXPECT_EQ(view.buttons.install_enabled, c.install_enabled) << c.name;
    }
    EXPECT_EQ(view_of(paused).phase, UIPhase::INSTALLING) << "the installing screen stays";
    EXPECT_EQ(view_of(paused).status_text, "Paused - 59 % of the VC++ Runtime downloaded");
}

TEST(PausedText, SaysHowMuchOfWhichDownloadIsKept) {
    // The numbers are the bytes kept and the full length: 59 of 100 gives 59 %, and 999 of 1000 is
    // 99.9 %, shown as 99 %.
    EXPECT_EQ(paused_text(Requirement::GAME_FILES, 59, 100),
              "Paused - 59 % of the game client downloaded");
    EXPECT_EQ(paused_text(Requirement::DIRECTX, 999, 1000),
              "Paused - 99 % of the DirectX Runtime downloaded")
        << "rounded down: a part is never said to be complete";
    // A length of 0 means the total is not known, so no percentage can be formed and the amount is
    // given instead. 12 * 1024 * 1024 bytes read as 12.0 MB, so a megabyte here is 1024 * 1024
    // bytes.
    EXPECT_EQ(paused_text(Requirement::VC_RUNTIME, 12 * 1024 * 1024, 0),
              "Paused - 12.0 MB of the VC++ Runtime downloaded");
}

// What the start found of the client's download: a kept part names the main button and the
// card, else the length the server gave shows on the card; only for a client to download.
TEST(SessionViewClientDownload, NamesTheKeptPartOrTheSize) {
    // The first row has a kept part and a length, and the kept part wins on the card. The repair
    // and installed rows have the same two facts and must ignore both, since neither has a whole
    // client to download.
    const struct {
        const char* name;
        CheckResult game_files;
        std::optional<KeptDownload> kept;
        std::int64_t length;
        const char* button;
        const char* note;
    } cases[] = {
        {"kept",
         {MISSING, "main.exe or Launcher.exe not found"},
         KeptDownload{59, 100},
         100,
         "Continue download (59 %)",
         "Kept: 59 bytes of 100 bytes"},
        {"length known",
         {MISSING, "main.exe or Launcher.exe not found"},
         std::nullopt,
         312 * 1024 * 1024,
         AUTO_INSTALL_TEXT,
         "Download: 312.0 MB"},
        {"nothing known",
         {MISSING, "main.exe or Launcher.exe not found"},
         std::nullopt,
         0,
         AUTO_INSTALL_TEXT,
         ""},
        {"a repair",
         {MISSING, "2 files missing or damaged: main.exe, data/a.pak"},
         KeptDownload{59, 100},
         100,
         AUTO_INSTALL_TEXT,
         ""},
        {"installed", {OK, "main.exe found"}, KeptDownload{59, 100}, 100, AUTO_INSTALL_TEXT, ""},
    };
    for (const auto& c : cases) {
        // VC++ is missing in every row, so there is something to install even when the client is
        // in place, and the main button's text is tested on the same footing throughout.
        CheckResults results = four_results(OK, MISSING, OK, OK);
        results[Requirement::GAME_FILES] = c.game_files;
        SessionFacts facts = checked(results);
        // Kept parts and lengths are addressed by the requirement's index, whereas the results
        // take the requirement itself.
        facts.kept_parts[index_of(Requirement::GAME_FILES)] = c.kept;
        facts.archive_lengths[index_of(Requirement::GAME_FILES)] = c.length;
        const SessionView view = view_of(facts);
        EXPECT_EQ(view.buttons.auto_install_text, c.button) << c.name;
        // The button's name has a constant of its own for the plain case, but repeats the visible
        // text once that names a kept part. The std::string makes this a comparison of contents,
        // not of pointers.
        EXPECT_EQ(view.buttons.auto_install_name,
                  c.button == std::string(AUTO_INSTALL_TEXT) ? AUTO_INSTALL_NAME : c.button)
            << c.name;
        EXPECT_EQ((*view.cards)[index_of(Requirement::GAME_FILES)].note, c.note) << c.name;
    }
}

// A runtime's kept part is named on its card too; the main button names the part that is
// continued first, in install order.
TEST(SessionViewClientDownload, NamesARuntimesKeptPartAndTheFirstToContinue) {
    SessionFacts facts = checked(four_results(OK, MISSING, OK, MISSING));
    // The two percentages differ so that the button shows which part it took: 30 for VC++, 59 for
    // the client.
    facts.kept_parts[index_of(Requirement::VC_RUNTIME)] = KeptDownload{30, 100};
    facts.kept_parts[index_of(Requirement::GAME_FILES)] = KeptDownload{59, 100};
    SessionView view = view_of(facts);
    EXPECT_EQ((*view.cards)[index_of(Requirement::VC_RUNTIME)].note, "Kept: 30 bytes of 100 bytes");
    EXPECT_EQ((*view.cards)[index_of(Requirement::GAME_FILES)].note, "Kept: 59 bytes of 100 bytes");
    EXPECT_EQ(view.buttons.auto_install_text, "Continue download (30 %)");

    // Only the results change; the 30 % part of VC++ is still in the facts. It must drop out
    // because its runtime is now OK, which leaves the client's 59 % for the button.
    facts.results = four_results(OK, OK, OK, MISSING);
    view = view_of(facts);
    EXPECT_EQ((*view.cards)[index_of(Requirement::VC_RUNTIME)].note, "")
        << "a runtime in place needs no download";
    EXPECT_EQ(view.buttons.auto_install_text, "Continue download (59 %)");
}

// "Verify Game Files" is offered for a recorded client while nothing runs.
TEST(SessionViewVerify, IsOfferedForARecordedClientWhileNothingRuns) {
    SessionFacts facts = checked(four_results(OK, OK, OK, OK));
    EXPECT_FALSE(view_of(facts).verify_offered) << "a client placed by hand";
    facts.client_recorded = true;
    EXPECT_TRUE(view_of(facts).verify_offered);
    // The helper works on a copy, so the facts here are still idle and the next step can set
    // another activity on them.
    EXPECT_FALSE(view_of(installing(facts, true)).verify_offered);
    facts.activity = Activity::CHECKING;
    EXPECT_FALSE(view_of(facts).verify_offered);
}

// A question about a new client that found no answer is said quietly, on the ready page only.
TEST(SessionViewUpdateNotice, SaysOnlyThatItCouldNotCheck) {
    // With everything in place the ready page is shown, where the notice belongs. The unanswered
    // question must not change that page or its tone.
    SessionFacts facts = checked(four_results(OK, OK, OK, OK));
    EXPECT_EQ(view_of(facts).update_notice, "");
    facts.update_unanswered = true;
    const SessionView view = view_of(facts);
    EXPECT_EQ(view.update_notice, "Could not check for updates");
    EXPECT_EQ(view.page, Page::READY);
    EXPECT_EQ(view.status_tone, StatusTone::NORMAL) << "no error tone";
}

// "Open log" comes with a failed step's status line, and goes with it.
TEST(SessionViewOpenLog, IsOfferedWhileTheStatusLineNamesAFailure) {
    SessionFacts facts = checked(four_results(OK, MISSING, OK, OK));
    facts.log_location = "/games/Vireth_Installer.log";
    // VC++ is missing but nothing has failed yet, so a missing requirement alone does not bring
    // the offer.
    EXPECT_FALSE(view_of(facts).open_log_offered);
    facts.failures = {{Requirement::VC_RUNTIME, "the server answered 404"}};
    EXPECT_TRUE(view_of(facts).open_log_offered);
    EXPECT_EQ(view_of(facts).status_tone, StatusTone::FAILURE);
    // The failure is still in the copied facts; the running activity is what withdraws the offer.
    EXPECT_FALSE(view_of(installing(facts, true)).open_log_offered) << "a new install runs";
}

// "Try now" stands beside a wait to try again, and nowhere else.
TEST(SessionViewTryNow, IsOfferedWhileADownloadWaitsToTryAgain) {
    // Starts with an ordinary download message, which must not bring the offer even though an
    // install is running.
    SessionFacts facts = installing(checked(four_results(OK, MISSING, OK, OK)), true);
    EXPECT_FALSE(view_of(facts).try_now_offered);
    for (const char* wait : {"Connection lost - retrying in 12 s",
                             "Server busy (503) - retrying in 4 s (attempt 2 of 5)"}) {
        // Nothing but the status text changes between these checks, so the offer is read from its
        // wording. A change to the retry messages has to be matched by the rule that recognises
        // them.
        facts.install_status = wait;
        EXPECT_TRUE(view_of(facts).try_now_offered) << wait;
    }
    // The last retry message is left in place on purpose for this check: stale text without a
    // running install must not bring the offer.
    facts.activity = Activity::IDLE;
    EXPECT_FALSE(view_of(facts).try_now_offered) << "the install has ended";
}

// Closing while a runtime's installer runs says at once what the wait is for.
TEST(ClosingStatus, NamesTheInstallerBeingWaitedFor) {
    // Both conditions have to hold: the INSTALLING phase and a status that says an installer is
    // running. The third row fails the second, the fourth fails the first, and both expect an
    // empty text. In the first row the elapsed time after the name is dropped.
    const struct {
        UIPhase phase;
        const char* status;
        const char* said;
    } cases[] = {
        {UIPhase::INSTALLING, "Running VC++ installer... 1:23 of 10:00",
         "Waiting for the VC++ installer to finish..."},
        {UIPhase::INSTALLING, "Running DirectX installer...",
         "Waiting for the DirectX installer to finish..."},
        {UIPhase::INSTALLING, "Downloading game client...", ""},
        {UIPhase::INSTALL_PHASE, "Running VC++ installer...", ""},
    };
    for (const auto& closing : cases) {
        // A default view with just the phase and the status text filled in, the two inputs this
        // test varies.
        SessionView view;
        view.phase = closing.phase;
        view.status_text = closing.status;
        EXPECT_EQ(closing_status(view), closing.said) << closing.status;
    }
}

}  // namespace
}  // namespace vireth
