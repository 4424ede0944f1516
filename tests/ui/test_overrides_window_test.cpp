// The developer overrides as the window applies them: the window runs from a temporary base
// directory whose config.json turns them on, and check results are handed to it directly once
// its own first check has come in.

#include "ui/installer_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modal_driver.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"
#include "support/widget_testing.h"
#include "ui/components/check_card.h"
#include "ui/components/download_stats.h"
#include "ui/components/modern_button.h"
#include "ui/components/modern_progress.h"
#include "ui/components/password_dialog.h"
#include "ui/components/success_panel.h"
#include "ui/components/test_overrides_panel.h"

namespace vireth {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::process_events_until;
using testing::TempDir;
using testing::when_shown;

constexpr const char* OVERRIDE_DETAILS = "Test override: treating as missing";

CheckResults results_with(CheckStatus vcruntime, CheckStatus directx, CheckStatus game_files) {
    return {
        {"architecture", {CheckStatus::OK, "AMD64"}},
        {"vcruntime", {vcruntime, vcruntime == CheckStatus::OK ? "" : "Not installed"}},
        {"directx", {directx, directx == CheckStatus::OK ? "" : "Missing: d3dx9_43.dll"}},
        {"game_files", {game_files, game_files == CheckStatus::OK ? "Found: main.exe" : ""}},
    };
}

// Each entry as "key: Status: details", for readable comparisons.
std::vector<std::string> texts(const CheckResults& results) {
    std::vector<std::string> lines;
    for (const auto& [key, result] : results) {
        lines.push_back(key + ": " + result.text());
    }
    return lines;
}

class OverridesWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // SHA-256 of "abc".
        testing::write_file(_base / "config.json", R"({
            "enable_test_overrides": true,
            "developer_password_sha256":
                "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"
        })");
        setup_logging(_base.path());
        _window = std::make_unique<InstallerWindow>(_base.path());
        // The window's own first check must be in before results are handed to it, or its late
        // arrival would replace them.
        ASSERT_TRUE(process_events_until([&] { return !_window->check_results.empty(); }, 60000));
    }
    void TearDown() override {
        _window.reset();
        get_logger()->sinks().clear();
    }

    // Presses the developer button's action and answers the password dialog.
    void open_panel(const QString& password = "abc") {
        when_shown<PasswordDialog>([password](PasswordDialog* dialog) {
            dialog->password_field->setText(password);
            if (password == "abc") {
                dialog->ok_button->click();
            } else {
                dialog->cancel_button->click();
            }
        });
        _window->_show_test_overrides();
    }
    TestOverridesPanel& panel() { return *_window->test_overrides_panel; }

    std::vector<std::string> override_messages() const {
        std::vector<std::string> lines;
        for (const std::string& message : testing::log_messages(_base / LOG_FILE_NAME)) {
            if (message.rfind("INFO Test override", 0) == 0) {
                lines.push_back(message);
            }
        }
        return lines;
    }
    std::vector<std::string> messages() const {
        return testing::log_messages(_base / LOG_FILE_NAME);
    }

    TempDir _base;
    std::unique_ptr<InstallerWindow> _window;
};

TEST_F(OverridesWindow, ForcingDirectXLeavesTheReadyPhaseAndAutoReturnsToIt) {
    InstallerWindow& window = *_window;
    window._on_checks_complete(results_with(CheckStatus::OK, CheckStatus::OK, CheckStatus::OK));
    ASSERT_EQ(window.current_phase, UIPhase::READY_PHASE);
    open_panel();
    ASSERT_NE(window.test_overrides_panel, nullptr);
    EXPECT_FALSE(panel().isHidden());
    EXPECT_EQ(panel().pos(), QPoint(50, 165));

    panel().dx_row.force_missing_button->click();
    EXPECT_EQ(window.current_phase, UIPhase::INSTALL_PHASE);
    EXPECT_EQ(window.dx_card->status_pill()->status(), "MISSING");
    EXPECT_EQ(window.dx_card->subtitle_label()->text(),
              CheckCard::subtitle_for("DirectX 9 Runtime", CheckStatus::MISSING, OVERRIDE_DETAILS));
    EXPECT_EQ(window.vc_card->status_pill()->status(), "OK");
    EXPECT_FALSE(window.requirements_card->isHidden());
    EXPECT_FALSE(window.install_buttons_widget->isHidden());
    EXPECT_TRUE(window.success_panel->isHidden());
    EXPECT_FALSE(window.auto_install_btn->isHidden());
    EXPECT_FALSE(window.install_dx_btn->isHidden());
    EXPECT_TRUE(window.install_vc_btn->isHidden());
    EXPECT_TRUE(window.download_client_btn->isHidden());
    EXPECT_FALSE(window.exit_btn->isHidden());
    EXPECT_TRUE(window.progress_bar->isHidden());
    EXPECT_TRUE(window.download_stats->isHidden());
    EXPECT_FALSE(window.status_label->isHidden());
    EXPECT_EQ(window.status_label->text(),
              "Some requirements are missing. Use the buttons below to install.");
    EXPECT_THAT(override_messages(), ElementsAre("INFO Test override cleared for vcruntime",
                                                 "INFO Test override: directx forced to MISSING",
                                                 "INFO Test override cleared for game_files"));
    const CheckResults effective_results = window._get_effective_results();
    const CheckResult* effective = find_check(effective_results, "directx");
    ASSERT_NE(effective, nullptr);
    EXPECT_EQ(effective->status, CheckStatus::MISSING);
    EXPECT_EQ(effective->details, OVERRIDE_DETAILS);
    EXPECT_EQ(find_check(window.check_results, "directx")->status, CheckStatus::OK)
        << "the stored real results stay as checked";
    EXPECT_EQ(window._get_effective_status("directx", CheckStatus::OK), CheckStatus::MISSING);
    EXPECT_EQ(window._get_effective_status("architecture", CheckStatus::OK), CheckStatus::OK);

    panel().dx_row.auto_button->click();
    EXPECT_EQ(window.current_phase, UIPhase::READY_PHASE);
    EXPECT_TRUE(window.requirements_card->isHidden());
    EXPECT_FALSE(window.success_panel->isHidden());
    EXPECT_EQ(window.dx_card->status_pill()->status(), "OK");
    EXPECT_EQ(override_messages().size(), 6u);
}

TEST_F(OverridesWindow, ForcingARequirementThatIsReallyMissingChangesNothing) {
    InstallerWindow& window = *_window;
    const CheckResults real = results_with(CheckStatus::MISSING, CheckStatus::OK, CheckStatus::OK);
    window._on_checks_complete(real);
    ASSERT_EQ(window.current_phase, UIPhase::INSTALL_PHASE);
    open_panel();

    panel().vc_row.force_missing_button->click();
    EXPECT_EQ(window.current_phase, UIPhase::INSTALL_PHASE);
    EXPECT_EQ(texts(window._get_effective_results()), texts(real));
    EXPECT_EQ(window.vc_card->status_pill()->status(), "MISSING");
    EXPECT_EQ(window.vc_card->subtitle_label()->text(),
              CheckCard::subtitle_for("VC++ 2015-2022 Redistributable", CheckStatus::MISSING,
                                      "Not installed"));
    EXPECT_FALSE(window.install_vc_btn->isHidden());
    EXPECT_TRUE(window.install_dx_btn->isHidden());
    EXPECT_TRUE(window.download_client_btn->isHidden());
    EXPECT_THAT(override_messages(), ElementsAre("INFO Test override: vcruntime forced to MISSING",
                                                 "INFO Test override cleared for directx",
                                                 "INFO Test override cleared for game_files"));
}

TEST_F(OverridesWindow, AChangeBeforeTheFirstCheckIsIgnored) {
    InstallerWindow& window = *_window;
    open_panel();
    // As before the first check has completed: no results held yet.
    window.check_results.clear();
    window.current_phase = UIPhase::SYSTEM_CHECK;
    const QString dx_status = window.dx_card->status_pill()->status();

    panel().dx_row.force_missing_button->click();
    EXPECT_EQ(panel().override_dx, OverrideMode::FORCE_MISSING);
    EXPECT_EQ(window.current_phase, UIPhase::SYSTEM_CHECK);
    EXPECT_EQ(window.dx_card->status_pill()->status(), dx_status);
    EXPECT_THAT(override_messages(), IsEmpty());

    // The check that then completes decides by the forced result.
    window._on_checks_complete(results_with(CheckStatus::OK, CheckStatus::OK, CheckStatus::OK));
    EXPECT_EQ(window.current_phase, UIPhase::INSTALL_PHASE);
    EXPECT_FALSE(window.install_dx_btn->isHidden());
    EXPECT_EQ(window.dx_card->status_pill()->status(), "OK") << "a check shows the real results";
}

TEST_F(OverridesWindow, ThePanelOpenedTwiceKeepsItsChoices) {
    InstallerWindow& window = *_window;
    window._on_checks_complete(results_with(CheckStatus::OK, CheckStatus::OK, CheckStatus::OK));
    open_panel();
    TestOverridesPanel* first = window.test_overrides_panel;
    panel().vc_row.force_missing_button->click();
    panel().dx_row.force_missing_button->click();
    panel().close_button->click();
    EXPECT_TRUE(panel().isHidden());
    EXPECT_EQ(window.current_phase, UIPhase::INSTALL_PHASE) << "hidden, the overrides still hold";

    open_panel();
    EXPECT_EQ(window.test_overrides_panel, first);
    EXPECT_FALSE(panel().isHidden());
    EXPECT_EQ(panel().pos(), QPoint(50, 165));
    EXPECT_TRUE(panel().vc_row.force_missing_button->isChecked());
    EXPECT_TRUE(panel().dx_row.force_missing_button->isChecked());
    EXPECT_TRUE(panel().game_row.auto_button->isChecked());
    EXPECT_EQ(panel().override_vc, OverrideMode::FORCE_MISSING);
    EXPECT_EQ(panel().override_dx, OverrideMode::FORCE_MISSING);
    const auto all = messages();
    EXPECT_EQ(std::count(all.begin(), all.end(),
                         "INFO Developer access granted - showing test overrides"),
              2);
}

TEST_F(OverridesWindow, CancelDeniesAccessAndCreatesNoPanel) {
    open_panel("wrong");
    EXPECT_EQ(_window->test_overrides_panel, nullptr);
    const auto all = messages();
    EXPECT_EQ(
        std::count(all.begin(), all.end(), "INFO Developer access denied - incorrect password"), 1);
    for (const std::string& message : all) {
        EXPECT_EQ(message.find("wrong"), std::string::npos) << "the typed text is never logged";
    }
}

}  // namespace
}  // namespace vireth
