// The install buttons: each single install button reads as its requirement's row of the table
// says and, clicked, asks for that requirement and no other.

#include "ui/components/install_buttons.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "support/window_driver.h"
#include "ui/worker_types.h"

namespace vireth {
namespace {

using test_support::child;

struct ButtonCase {
    const char* name;  // the button's object name
    Requirement requirement;
    const char* text;
};

void PrintTo(const ButtonCase& value, std::ostream* out) {
    *out << value.name;
}

class InstallButton : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(InstallButton, ReadsAsItsRequirementAndAsksForIt) {
    InstallButtons buttons;
    buttons.set_install_enabled(true);
    buttons.show();
    auto* button = child<ModernButton>(buttons, GetParam().name);
    EXPECT_EQ(button->text().toStdString(), GetParam().text);
    QSignalSpy asked(&buttons, &InstallButtons::install_clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.front().front().value<Requirement>(), GetParam().requirement);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, InstallButton,
    ::testing::Values(ButtonCase{"installVcButton", Requirement::VC_RUNTIME, "Install VC++"},
                      ButtonCase{"installDxButton", Requirement::DIRECTX, "Install DirectX"},
                      ButtonCase{"downloadClientButton", Requirement::GAME_FILES,
                                 "Download Game Client"}),
    [](const auto& test) { return std::string(test.param.name); });

// Which buttons show follows the requirements set, whatever their order on screen.
TEST(InstallButtons, ShowTheButtonsOfTheRequirementsSet) {
    InstallButtons buttons;
    buttons.show();
    std::array<bool, REQUIREMENT_COUNT> install{};
    install[index_of(Requirement::DIRECTX)] = true;
    buttons.show_buttons(install, true);
    EXPECT_TRUE(child<ModernButton>(buttons, "autoInstallButton")->isVisible());
    EXPECT_FALSE(child<ModernButton>(buttons, "installVcButton")->isVisible());
    EXPECT_TRUE(child<ModernButton>(buttons, "installDxButton")->isVisible());
    EXPECT_FALSE(child<ModernButton>(buttons, "downloadClientButton")->isVisible());
    EXPECT_TRUE(child<ModernButton>(buttons, "exitButton")->isVisible());
}

// The game's button is renamed for a repair or an update, and still asks for the game files.
TEST(InstallButtons, TheGamesButtonTakesTheRemedysName) {
    InstallButtons buttons;
    buttons.set_install_enabled(true);
    buttons.show();
    buttons.name_client_button(QStringLiteral("Repair Game"));
    auto* button = child<ModernButton>(buttons, "downloadClientButton");
    EXPECT_EQ(button->text(), QStringLiteral("Repair Game"));
    QSignalSpy asked(&buttons, &InstallButtons::install_clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.front().front().value<Requirement>(), Requirement::GAME_FILES);
}

}  // namespace
}  // namespace vireth
