// The window as a user drives it, in-process on the offscreen platform.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "support/install_fixture.h"
#include "support/widget_testing.h"
#include "ui/application_start.h"
#include "ui/components/check_card.h"
#include "ui/components/modern_button.h"
#include "ui/components/modern_progress.h"
#include "ui/components/status_pill.h"
#include "ui/components/success_panel.h"
#include "ui/installer_window.h"

namespace vireth {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using testing::InstallFixture;
using testing::process_events_until;
using testing::save_screenshot;

// Answers the next modal box with its default button and remembers its text.
class BoxAnswerer {
public:
    BoxAnswerer() {
        _timer.setInterval(20);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                _titles.push_back(box->windowTitle().toStdString());
                _texts.push_back(box->text().toStdString());
                box->accept();
            }
        });
        _timer.start();
    }
    const std::vector<std::string>& titles() const { return _titles; }
    const std::vector<std::string>& texts() const { return _texts; }

private:
    QTimer _timer;
    std::vector<std::string> _titles;
    std::vector<std::string> _texts;
};

CheckResults results_of(CheckStatus architecture, CheckStatus vcruntime, CheckStatus directx,
                        CheckStatus game_files) {
    return {{"architecture", {architecture, "AMD64"}},
            {"vcruntime", {vcruntime, {}}},
            {"directx", {directx, {}}},
            {"game_files", {game_files, {}}}};
}

class InstallerWindowTest : public ::testing::Test, public InstallFixture {
protected:
    void TearDown() override { set_architecture_probe({}); }

    std::unique_ptr<InstallerWindow> open_window() {
        testing::write_file(base_dir() / "config.json", config.dump());
        auto window = std::make_unique<InstallerWindow>(base_dir());
        window->show();
        return window;
    }
    // Waits until the window's current check has delivered its results.
    static bool wait_for_check(InstallerWindow& window, int timeout_ms = 60000) {
        return process_events_until([&] { return !window.worker || window.worker->isFinished(); },
                                    timeout_ms) &&
               process_events_until([&] { return !window.check_results.empty(); }, 1000);
    }
    static std::vector<bool> visible_buttons(const InstallerWindow& window) {
        return {window.auto_install_btn->isVisibleTo(window.install_buttons_widget),
                window.install_vc_btn->isVisibleTo(window.install_buttons_widget),
                window.install_dx_btn->isVisibleTo(window.install_buttons_widget),
                window.download_client_btn->isVisibleTo(window.install_buttons_widget),
                window.exit_btn->isVisibleTo(window.install_buttons_widget)};
    }
};

TEST_F(InstallerWindowTest, ConstructionBuildsTheTreeAndLogsHiddenWidgets) {
    auto window = open_window();
    EXPECT_EQ(window->windowTitle(), "Vireth Installer");
    EXPECT_EQ(window->size(), QSize(500, 680));
    EXPECT_EQ(window->windowFlags() & (Qt::FramelessWindowHint | Qt::WindowSystemMenuHint),
              Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    EXPECT_TRUE(window->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(window->current_phase, UIPhase::SYSTEM_CHECK);
    EXPECT_EQ(window->status_label->text(), "Checking system requirements...");
    EXPECT_EQ(window->arch_card->title_text(), "System Architecture (x64)");
    EXPECT_EQ(window->game_card->title_text(), "Game Files (main.exe)");
    EXPECT_EQ(window->auto_install_btn->text(), QString::fromUtf8("⚡ Auto Install All"));
    EXPECT_EQ(window->findChild<QWidget*>("contentWidget")->width(), 470);
    EXPECT_FALSE(window->success_panel->isVisibleTo(window.get()));
    EXPECT_EQ(visible_buttons(*window), std::vector<bool>(5, true));
    const auto lines = logged();
    EXPECT_THAT(lines, Contains("INFO UI Setup complete - Requirements card visible: False"));
    EXPECT_THAT(lines, Contains("INFO Install buttons visible: False"));
    EXPECT_THAT(lines, Contains("INFO Progress bar visible: False"));
    const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
    EXPECT_THAT(lines,
                Contains("INFO Window centered on screen at (" + std::to_string(centre.x() - 250) +
                         ", " + std::to_string(centre.y() - 340) + ")"));
    save_screenshot(*window, "1_system_check");
    ASSERT_TRUE(wait_for_check(*window));
}

TEST_F(InstallerWindowTest, ArchitectureErrorFormDisablesTheFourInstallButtons) {
    set_architecture_probe([] { return ArchitectureFacts{"X86", 32}; });
    auto window = open_window();
    ASSERT_TRUE(wait_for_check(*window));
    EXPECT_EQ(window->status_label->text(), "ERROR: 64-bit Windows required");
    EXPECT_EQ(window->status_label->styleSheet(), "color: #CC0000; font-weight: bold;");
    EXPECT_EQ(visible_buttons(*window), std::vector<bool>(5, true));
    for (ModernButton* button : {window->auto_install_btn, window->install_vc_btn,
                                 window->install_dx_btn, window->download_client_btn}) {
        EXPECT_FALSE(button->isEnabled());
    }
    EXPECT_TRUE(window->exit_btn->isEnabled());
    EXPECT_EQ(window->current_phase, UIPhase::INSTALL_PHASE);
    save_screenshot(*window, "architecture_error");
}

struct PhaseCase {
    const char* name;
    CheckResults results;
    UIPhase phase;
    std::vector<bool> buttons;  // auto, vc, dx, client, exit
};

class InstallerWindowPhases : public InstallerWindowTest,
                              public ::testing::WithParamInterface<PhaseCase> {};

TEST_P(InstallerWindowPhases, CheckResultsDecideThePhaseAndTheButtons) {
    auto window = open_window();
    ASSERT_TRUE(wait_for_check(*window));
    window->_on_checks_complete(GetParam().results);
    EXPECT_EQ(window->current_phase, GetParam().phase);
    if (GetParam().phase == UIPhase::READY_PHASE) {
        EXPECT_TRUE(window->success_panel->isVisible());
        EXPECT_FALSE(window->requirements_card->isVisible());
        EXPECT_FALSE(window->progress_bar->isVisible());
        return;
    }
    EXPECT_EQ(visible_buttons(*window), GetParam().buttons);
    EXPECT_EQ(window->status_label->text(),
              "Some requirements are missing. Use the buttons below to install.");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerWindowPhases,
    ::testing::Values(
        PhaseCase{"all_ok",
                  results_of(CheckStatus::OK, CheckStatus::OK, CheckStatus::OK, CheckStatus::OK),
                  UIPhase::READY_PHASE,
                  {}},
        PhaseCase{
            "only_directx_missing",
            results_of(CheckStatus::OK, CheckStatus::OK, CheckStatus::MISSING, CheckStatus::OK),
            UIPhase::INSTALL_PHASE,
            {true, false, true, false, true}},
        PhaseCase{"error_without_missing",
                  results_of(CheckStatus::OK, CheckStatus::ERROR, CheckStatus::OK, CheckStatus::OK),
                  UIPhase::INSTALL_PHASE,
                  {false, false, false, false, true}},
        PhaseCase{"all_three_missing",
                  results_of(CheckStatus::OK, CheckStatus::MISSING, CheckStatus::MISSING,
                             CheckStatus::MISSING),
                  UIPhase::INSTALL_PHASE,
                  {true, true, true, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallerWindowTest, AutoInstallBeforeTheFirstCheckInstallsNothingAndChecksAgain) {
    auto window = open_window();
    QTest::mouseClick(window->auto_install_btn, Qt::LeftButton);
    EXPECT_EQ(window->current_phase, UIPhase::INSTALLING);
    EXPECT_FALSE(window->exit_btn->isEnabled());
    ASSERT_TRUE(process_events_until(
        [&] {
            const auto lines = logged();
            return std::find(lines.begin(), lines.end(),
                             "INFO Installation complete. Success: True") != lines.end();
        },
        30000));
    EXPECT_TRUE(window->exit_btn->isEnabled());
    EXPECT_TRUE(window->auto_install_btn->isEnabled());
    ASSERT_TRUE(wait_for_check(*window));
    EXPECT_THAT(logged(), Contains("INFO Auto-install sequence complete"));
}

TEST_F(InstallerWindowTest, ProgressWithoutLengthTurnsTheBarBusy) {
    auto window = open_window();
    ASSERT_TRUE(wait_for_check(*window));
    window->_on_progress(100, 0);
    EXPECT_EQ(window->progress_bar->maximum(), 0) << "indeterminate";
    window->_on_progress(1, 3);
    EXPECT_EQ(window->progress_bar->maximum(), 0) << "a later total does not switch it back";
}

TEST_F(InstallerWindowTest, DraggingStartsOnlyInTheTopBand) {
    auto window = open_window();
    ASSERT_TRUE(wait_for_check(*window));
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(200, 49));
    EXPECT_TRUE(window->_drag_position.has_value());
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(200, 49));
    EXPECT_FALSE(window->_drag_position.has_value());
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(200, 50));
    EXPECT_FALSE(window->_drag_position.has_value());

    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(10, 10));
    const QPoint before = window->pos();
    QMouseEvent both_buttons(QEvent::MouseMove, QPointF(60, 60),
                             window->mapToGlobal(QPointF(60, 60)), Qt::NoButton,
                             Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &both_buttons);
    EXPECT_EQ(window->pos(), before);
    QMouseEvent left_only(QEvent::MouseMove, QPointF(60, 60), window->mapToGlobal(QPointF(60, 60)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &left_only);
    EXPECT_EQ(window->pos(), before + QPoint(50, 50));
}

TEST(CentredPosition, HalvesRoundTowardNegativeInfinity) {
    EXPECT_EQ(centred_position(QRect(0, 0, 900, 700), QSize(500, 680)), QPoint(200, 10));
    EXPECT_EQ(centred_position(QRect(0, 0, 600, 500), QSize(680, 581)), QPoint(-40, -41));
    EXPECT_EQ(centred_position(QRect(1920, 100, 900, 700), QSize(500, 680)), QPoint(2120, 110));
}

}  // namespace
}  // namespace vireth
