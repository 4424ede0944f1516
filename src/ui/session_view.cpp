/*
 * Derives, from one snapshot of session facts, the complete value the window draws: phase, page,
 * cards, buttons, status line and progress bar. view_of is the entry point; it settles the phase
 * first, because the page and the status line are chosen from it, and then lets one helper fill
 * each part. The helpers keep no state between calls, so equal facts give equal views. Buttons,
 * phase and the missing-requirements text follow the results with overrides applied, while the
 * cards may show the real ones. The text builders for paused downloads, failed steps and closing
 * stand apart from that path.
 */
#include "ui/session_view.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/core/logger.h"
#include "engine/requirements/requirements_public.h"
#include "engine/runtime/runtime_public.h"
#include "engine/transfer/transfer_public.h"

namespace vireth {

namespace {

// Reads the real results, not the effective ones. Overrides replace only entries that are OK, so
// an architecture error looks the same in both.
bool architecture_failed(const SessionFacts& facts) {
    return facts.results &&
           (*facts.results)[Requirement::ARCHITECTURE].status == CheckStatus::ERROR;
}

// Whether installing `requirement` downloads its whole archive: it is missing, and for the
// client, not installed (a repair or an update fetches pieces).
bool downloads_its_archive(const CheckResults& results, Requirement requirement) {
    return results[requirement].status == CheckStatus::MISSING &&
           (requirement != Requirement::GAME_FILES ||
            client_remedy(results[requirement]) == ClientRemedy::INSTALL);
}

UIPhase phase_of(const SessionFacts& facts) {
    // Tested before the results, so an install keeps its phase while paused and while the check
    // after it runs, even though results of an earlier check are still there.
    if (is_installing(facts.activity)) {
        return UIPhase::INSTALLING;
    }
    if (!facts.results) {
        return UIPhase::SYSTEM_CHECK;
    }
    // Effective results decide here: a requirement forced to count as missing keeps the window off
    // the ready page although the real check passed. A plain check that runs again leaves the
    // phase where the previous results put it.
    if (!architecture_failed(facts) && all_checks_passed(effective_results(facts))) {
        return UIPhase::READY_PHASE;
    }
    return UIPhase::INSTALL_PHASE;
}

// Needs facts.results to be set, since it dereferences them without a test; view_of calls it only
// then.
std::array<CardView, REQUIREMENT_COUNT> cards_of(const SessionFacts& facts) {
    const CheckResults shown =
        facts.cards_show_overrides ? effective_results(facts) : *facts.results;
    std::array<CardView, REQUIREMENT_COUNT> cards;
    for (const Requirement requirement : ALL_REQUIREMENTS) {
        cards[index_of(requirement)] = {shown[requirement].status, shown[requirement].details};
    }
    if (client_remedy(shown[Requirement::GAME_FILES]) == ClientRemedy::UPDATE) {
        cards[index_of(Requirement::GAME_FILES)].pill = UPDATE_PILL_TEXT;
    }
    for (const Requirement requirement : installable_requirements()) {
        if (!downloads_its_archive(shown, requirement)) {
            continue;
        }
        const std::size_t index = index_of(requirement);
        // A kept part takes precedence over the archive's length, because its note already names
        // the whole size. With neither a kept part nor a length above 0, the note stays empty.
        if (const std::optional<KeptDownload>& kept = facts.kept_parts[index]) {
            cards[index].note =
                "Kept: " + format_size(static_cast<std::uint64_t>(kept->kept_bytes)) + " of " +
                format_size(static_cast<std::uint64_t>(kept->length));
        } else if (facts.archive_lengths[index] > 0) {
            cards[index].note =
                "Download: " +
                format_size(static_cast<std::uint64_t>(facts.archive_lengths[index]));
        }
    }
    return cards;
}

// Starts from ButtonsView's defaults and narrows them once usable results exist. It reads the
// effective results even when the cards show the real ones, so a button can be offered for a
// requirement whose card says it is met.
ButtonsView buttons_of(const SessionFacts& facts) {
    ButtonsView buttons;
    // Before the first check, and beside an architecture error, every button shows (disabled).
    if (facts.results && !architecture_failed(facts)) {
        const CheckResults effective = effective_results(facts);
        // The default is true, so it must be cleared before the loop gathers whether at least one
        // requirement is missing. Only MISSING counts; an entry with ERROR turns on neither this
        // button nor its own.
        buttons.auto_install = false;
        for (const Requirement requirement : ALL_REQUIREMENTS) {
            const bool missing = effective[requirement].status == CheckStatus::MISSING;
            buttons.auto_install = buttons.auto_install || missing;
            buttons.install[index_of(requirement)] =
                missing && requirement_info(requirement).install != nullptr;
        }
        buttons.client_button_text =
            remedy_words(client_remedy(effective[Requirement::GAME_FILES])).button;
        // The first kept part in install order names the button, and the break keeps later ones
        // from replacing it. A part whose requirement is no longer missing, or whose client needs
        // a repair or update, is passed over. At 59 percent the text is "Continue download (59
        // %)", which also serves as the name because it has no symbol.
        for (const Requirement requirement : installable_requirements()) {
            const std::optional<KeptDownload>& kept = facts.kept_parts[index_of(requirement)];
            if (kept && downloads_its_archive(effective, requirement)) {
                buttons.auto_install_text =
                    "Continue download (" + std::to_string(kept->percent()) + " %)";
                buttons.auto_install_name = buttons.auto_install_text;
                break;
            }
        }
    }
    // A verify and the check after an install also count as installing, but they match neither
    // branch and keep PauseOffer::NONE.
    if (facts.activity == Activity::INSTALLING) {
        buttons.pause = facts.download_pausable ? PauseOffer::PAUSE : PauseOffer::PAUSE_UNAVAILABLE;
    } else if (facts.activity == Activity::PAUSED) {
        buttons.pause = PauseOffer::CONTINUE;
    }
    // An install started while a check runs would act on results about to be replaced.
    buttons.install_enabled = !is_checking(facts.activity) && !is_installing(facts.activity) &&
                              facts.unwritable_notice.empty() && !architecture_failed(facts);
    return buttons;
}

// The general request to install, or, when an installed client is all that needs work, what
// it needs.
const char* missing_status(const CheckResults& effective) {
    for (const Requirement requirement : ALL_REQUIREMENTS) {
        // Every status but OK counts here, ERROR included, so the client's own wording appears
        // only when all the others have passed.
        if (requirement != Requirement::GAME_FILES &&
            effective[requirement].status != CheckStatus::OK) {
            return STATUS_MISSING;
        }
    }
    switch (client_remedy(effective[Requirement::GAME_FILES])) {
        case ClientRemedy::REPAIR:
            return STATUS_REPAIR;
        case ClientRemedy::UPDATE:
            return STATUS_UPDATE;
        case ClientRemedy::INSTALL:
            break;
    }
    return STATUS_MISSING;
}

// The first matching branch wins, so the order is the priority: running work, a pause, lasting
// obstacles, a check, the last install's failures, the configuration notice, and finally what is
// missing. view.phase must be set before the call.
void set_status(SessionView& view, const SessionFacts& facts) {
    const auto say = [&view](std::string text, StatusTone tone) {
        view.status_text = std::move(text);
        view.status_tone = tone;
    };
    if (is_worker_installing(facts.activity)) {
        say(facts.install_status, StatusTone::NORMAL);
        view.try_now_offered = is_retry_status(facts.install_status);
    } else if (facts.activity == Activity::PAUSED) {
        say(facts.paused_status, StatusTone::NORMAL);
    } else if (view.phase == UIPhase::INSTALL_PHASE && architecture_failed(facts)) {
        say(STATUS_ARCHITECTURE_ERROR, StatusTone::ARCHITECTURE_ERROR);
    } else if (!facts.unwritable_notice.empty()) {
        say(facts.unwritable_notice, StatusTone::FAILURE);
    } else if (view.phase != UIPhase::INSTALL_PHASE) {
        say(STATUS_CHECKING, StatusTone::NORMAL);  // the ready page shows no status line
    } else if (!facts.failures.empty()) {
        say(failure_text(facts.failures, facts.log_location), StatusTone::FAILURE);
        view.open_log_offered = true;
    } else if (!facts.config_notice.empty()) {
        // The defaults' servers are seldom the operator's: what to mend comes first.
        say(facts.config_notice + ". Log: " + facts.log_location, StatusTone::FAILURE);
    } else {
        say(missing_status(effective_results(facts)), StatusTone::NORMAL);
    }
}

}  // namespace

bool is_checking(Activity activity) {
    return activity == Activity::CHECKING || activity == Activity::CHECKING_INSTALL;
}

bool is_installing(Activity activity) {
    return activity == Activity::INSTALLING || activity == Activity::VERIFYING ||
           activity == Activity::CHECKING_INSTALL || activity == Activity::PAUSED;
}

// Narrower than is_installing: the check after an install and a paused download belong to the
// install, but no worker runs in them.
bool is_worker_installing(Activity activity) {
    return activity == Activity::INSTALLING || activity == Activity::VERIFYING;
}

// Before the first check this yields default-constructed results, so callers that draw conclusions
// from them test facts.results first.
CheckResults effective_results(const SessionFacts& facts) {
    if (!facts.results) {
        return {};
    }
    return apply_overrides(*facts.results, facts.overrides);
}

std::string paused_text(Requirement step, std::int64_t current, std::int64_t total) {
    const char* name = "the game client";
    if (step == Requirement::VC_RUNTIME) {
        name = "the VC++ Runtime";
    } else if (step == Requirement::DIRECTX) {
        name = "the DirectX Runtime";
    }
    // The division rounds down: 184 of 312 gives 18400 / 312, shown as 58 %. A total of 0 or less
    // means the length is unknown, and testing it first also avoids dividing by zero.
    const std::string done = total > 0 ? std::to_string(current * 100 / total) + " %"
                                       : format_size(static_cast<std::uint64_t>(current));
    return "Paused - " + done + " of " + name + " downloaded";
}

// Builds one sentence per distinct reason, in the order the reasons first appear. Steps A and B
// with reason R and step C without one give "A and B failed: R. C failed. Log: PATH".
std::string failure_text(const std::vector<StepFailure>& failures,
                         const std::string& log_location) {
    const auto name_of = [](const StepFailure& failure) -> std::string {
        if (!failure.step_name.empty()) {
            return failure.step_name;
        }
        const RequirementInfo& info = requirement_info(failure.step);
        return info.install ? info.install->failed_step : info.key;
    };
    if (failures.size() == 1 && failures.front().reason.empty()) {
        return name_of(failures.front()) + " failed - see " + log_location;
    }
    // Steps that failed for the same reason share one sentence: a server that is down fails
    // every download alike.
    std::vector<std::pair<std::string, std::vector<std::string>>> by_reason;
    for (const StepFailure& failure : failures) {
        auto same = std::find_if(by_reason.begin(), by_reason.end(),
                                 [&](const auto& group) { return group.first == failure.reason; });
        if (same == by_reason.end()) {
            // insert returns an iterator to the new group, which stays usable even if the vector
            // had to reallocate; the old one would not.
            same = by_reason.insert(by_reason.end(), {failure.reason, {}});
        }
        same->second.push_back(name_of(failure));
    }
    std::string text;
    for (const auto& [reason, names] : by_reason) {
        for (std::size_t index = 0; index < names.size(); ++index) {
            const bool last = index + 1 == names.size();
            // Three names join as "A, B and C", two as "A and B".
            text += (index == 0 ? "" : last ? " and " : ", ") + names[index];
        }
        text += reason.empty() ? " failed. " : " failed: " + reason + ". ";
    }
    return text + "Log: " + log_location;
}

SessionView view_of(const SessionFacts& facts) {
    SessionView view;
    view.phase = phase_of(facts);
    view.page = view.phase == UIPhase::READY_PHASE ? Page::READY : Page::REQUIREMENTS;
    if (facts.results) {
        view.cards = cards_of(facts);
    }
    view.buttons = buttons_of(facts);
    view.verify_offered =
        facts.client_recorded && !is_checking(facts.activity) && !is_installing(facts.activity);
    if (facts.update_unanswered) {
        view.update_notice = UPDATE_UNANSWERED_TEXT;
    }
    set_status(view, facts);
    // Current activity outranks old failures: the bar turns to FAILED only when nothing runs. The
    // check after an install is not a worker's run, so it falls through to BUSY.
    if (is_worker_installing(facts.activity)) {
        view.progress = ProgressMode::COUNTING;
    } else if (facts.activity == Activity::PAUSED) {
        view.progress = ProgressMode::PAUSED;
    } else if (is_checking(facts.activity) || !facts.results) {
        view.progress = ProgressMode::BUSY;
    } else if (!facts.failures.empty()) {
        view.progress = ProgressMode::FAILED;
    } else {
        view.progress = ProgressMode::EMPTY;
    }
    return view;
}

// Recognises a running installer by the status text alone, so the result depends on install_status
// beginning with a component's run_status. While paused, the status line holds the paused text
// instead.
std::string closing_status(const SessionView& view) {
    if (view.phase != UIPhase::INSTALLING) {
        return {};
    }
    constexpr std::string_view RUNNING = "Running ";
    constexpr std::string_view INSTALLER = " installer...";
    for (const RuntimeComponent* component : runtime_components()) {
        const std::string_view running = component->run_status;
        if (view.status_text.rfind(running, 0) == 0 && running.rfind(RUNNING, 0) == 0 &&
            running.ends_with(INSTALLER)) {
            // Cuts the name out from between the two fixed parts. "Running VC++ installer..." has
            // 25 characters; less 8 in front and 13 behind, 4 remain: "VC++".
            const std::string_view name =
                running.substr(RUNNING.size(), running.size() - RUNNING.size() - INSTALLER.size());
            return "Waiting for the " + std::string(name) + " installer to finish...";
        }
    }
    return {};
}

}  // namespace vireth
