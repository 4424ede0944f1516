/*
 * Checks a card that shows one requirement as an icon, a title, a subtitle and a status pill. A
 * card is built with an optional pointer to wording, then set_status passes it a status and
 * details, from which the subtitle, pill and icon follow. The table covers the choice of subtitle;
 * the other tests cover the look before any status, the pill's fade, and the dot that replaces the
 * icon when the compiled resources are gone.
 */
#include "ui/components/check_card.h"

#include <QGraphicsOpacityEffect>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "ui/icon_loader.h"
#include "ui/resources/styles.h"
#include "without_resources.h"

namespace vireth {
namespace {

// One call of set_status and the subtitle it must leave; empty details stand for a check that had
// nothing to say.
struct SubtitleCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::optional<Requirement> requirement;  // none: a card without wording of its own
    CheckStatus status;
    const char* details;
    const char* subtitle;
};

void PrintTo(const SubtitleCase& value, std::ostream* out) {
    *out << value.name;
}

class Subtitle : public ::testing::TestWithParam<SubtitleCase> {};

TEST_P(Subtitle, DependsOnTheRequirementStatusAndDetails) {
    const std::optional<Requirement> requirement = GetParam().requirement;
    // The card gets the address of wording inside the requirement's info, or null, in which case
    // it falls back on the details or the status's display value.
    CheckCard card(QString::fromLatin1(Icons::MEMORY), QStringLiteral("Disk Space"),
                   requirement ? &requirement_info(*requirement).card : nullptr);
    card.set_status(GetParam().status, QString::fromUtf8(GetParam().details));
    EXPECT_EQ(card.subtitle_label()->text().toStdString(), GetParam().subtitle);
}

constexpr Requirement ARCH = Requirement::ARCHITECTURE;
constexpr Requirement VCRT = Requirement::VC_RUNTIME;
constexpr Requirement DX = Requirement::DIRECTX;
constexpr Requirement GAME = Requirement::GAME_FILES;

// Details are shown or replaced by fixed wording depending on both requirement and status. A
// missing VC++ runtime hides "Missing: registry value", but an error there shows its reason. For
// missing DirectX a list of DLLs passes through, while the override note and empty details both
// give the general sentence. "Found: main.exe" becomes "main.exe found".
INSTANTIATE_TEST_SUITE_P(
    Titles, Subtitle,
    ::testing::Values(
        SubtitleCase{"ArchitectureOkShowsDetails", ARCH, CheckStatus::OK, "ARM64", "ARM64"},
        SubtitleCase{"ArchitectureOkWithoutDetails", ARCH, CheckStatus::OK, "", "AMD64"},
        SubtitleCase{"ArchitectureError", ARCH, CheckStatus::ERROR,
                     "64-bit Windows required (detected: X86)", "Architecture not supported"},
        SubtitleCase{"VcRuntimeOk", VCRT, CheckStatus::OK, "",
                     "All required VC++ runtimes are installed"},
        SubtitleCase{"VcRuntimeMissingIgnoresDetails", VCRT, CheckStatus::MISSING,
                     "Missing: registry value", "VC++ runtime not found"},
        SubtitleCase{"DirectXOk", DX, CheckStatus::OK, "",
                     "All required DirectX 9 DLLs are present"},
        SubtitleCase{"DirectXMissingShowsTheCheckList", DX, CheckStatus::MISSING,
                     "Missing: d3dx9_43.dll, xinput1_3.dll",
                     "Missing: d3dx9_43.dll, xinput1_3.dll"},
        SubtitleCase{"DirectXOverrideNote", DX, CheckStatus::MISSING,
                     "Test override: treating as missing",
                     "DirectX legacy components: d3dx9_43, xaudio2_7 ..."},
        SubtitleCase{"DirectXMissingWithoutDetails", DX, CheckStatus::MISSING, "",
                     "DirectX legacy components: d3dx9_43, xaudio2_7 ..."},
        SubtitleCase{"DirectXError", DX, CheckStatus::ERROR, "Skipped - architecture check failed",
                     "DirectX check failed"},
        SubtitleCase{"GameOk", GAME, CheckStatus::OK, "Found: main.exe", "main.exe found"},
        SubtitleCase{"GameMissing", GAME, CheckStatus::MISSING, "", "main.exe not found"},
        SubtitleCase{"GameFilesDamaged", GAME, CheckStatus::MISSING, "2 files missing or damaged",
                     "2 files missing or damaged"},
        SubtitleCase{"GameUpdateAvailable", GAME, CheckStatus::MISSING, "Update available (123 MB)",
                     "Update available (123 MB)"},
        SubtitleCase{"VcRuntimeErrorSaysWhy", VCRT, CheckStatus::ERROR,
                     "Windows registry not available: Wine is not installed",
                     "Windows registry not available: Wine is not installed"},
        SubtitleCase{"WithoutWordingShowsDetails", std::nullopt, CheckStatus::OK, "12 GB free",
                     "12 GB free"},
        SubtitleCase{"WithoutWordingOrDetailsShowsDisplayValue", std::nullopt, CheckStatus::MISSING,
                     "", "Missing"}),
    [](const auto& test) { return std::string(test.param.name); });

// No status is set here, so these are the constructor's own values: the subtitle says
// "Checking..." although the card has wording for its requirement.
TEST(CheckCard, StartsInTheWaitingLook) {
    CheckCard card(QString::fromLatin1(Icons::BUILD),
                   QStringLiteral("VC++ 2015-2022 Redistributable"),
                   &requirement_info(Requirement::VC_RUNTIME).card);
    EXPECT_EQ(card.icon_name(), "build");
    EXPECT_EQ(card.title_text(), "VC++ 2015-2022 Redistributable");
    EXPECT_EQ(card.title_label()->text(), card.title_text());
    EXPECT_EQ(card.subtitle_label()->text(), "Checking...");
    EXPECT_EQ(card.status_pill()->text(), "WAITING");
    EXPECT_EQ(card.property("hoverable").toString(), "true");
    EXPECT_EQ(card.minimumHeight(), 64);
    EXPECT_EQ(card.icon_label()->size(), QSize(28, 28));
    ASSERT_FALSE(card.icon_label()->pixmap().isNull());
    EXPECT_EQ(card.icon_label()->pixmap().size(), QSize(28, 28));
}

TEST(CheckCard, SetStatusFadesThePillIn) {
    CheckCard card(QString::fromLatin1(Icons::MEMORY), QStringLiteral("DirectX 9 Runtime"),
                   &requirement_info(Requirement::DIRECTX).card);
    card.set_status(CheckStatus::OK);
    // The text changes at once; only the opacity is animated, which the effect on the pill shows.
    EXPECT_EQ(card.status_pill()->text(), "OK");
    EXPECT_NE(qobject_cast<QGraphicsOpacityEffect*>(card.status_pill()->graphicsEffect()), nullptr);
}

TEST(CheckCard, ShowsAColouredDotWhenTheIconFilesAreMissing) {
    // The card is built while the icons can still be loaded, so the dot can only appear if
    // set_status looks for the icon again.
    CheckCard card(QString::fromLatin1(Icons::FOLDER_OPEN), QStringLiteral("Game Files (main.exe)"),
                   &requirement_info(Requirement::GAME_FILES).card);
    card.setStyleSheet(get_stylesheet());  // as the window carries it
    // Held by pointer so that the resources can be brought back in the middle of the test.
    auto without_resources = std::make_unique<test_support::WithoutCompiledResources>();
    const struct {
        CheckStatus status;
        const char* fallback;
        const char* color;
        const char* pill;
        const char* subtitle;
    } cases[] = {
        {CheckStatus::OK, "OK", "#22c55e", "OK", "main.exe found"},
        {CheckStatus::MISSING, "MISSING", "#f59e0b", "MISSING", "main.exe not found"},
        {CheckStatus::ERROR, "ERROR", "#dc2626", "ERROR", "main.exe not found"},
        {CheckStatus::WAITING, "WAITING", "#71717a", "WAITING...", "main.exe not found"},
    };
    // One card goes through all four statuses, so each pass also checks that the previous status's
    // colour and text were replaced.
    for (const auto& expected : cases) {
        card.set_status(expected.status);
        const QLabel* icon = card.icon_label();
        EXPECT_EQ(icon->text(), QStringLiteral("\u25CF"));
        EXPECT_EQ(icon->property("fallback").toString(), expected.fallback);
        EXPECT_EQ(icon->palette().color(QPalette::WindowText), QColor(expected.color));
        EXPECT_EQ(icon->font().pixelSize(), 20);
        EXPECT_EQ(card.status_pill()->text(), expected.pill);
        EXPECT_EQ(card.subtitle_label()->text(), expected.subtitle);
    }
    // Ends the time without resources before the next status is set, since the icon is looked up
    // during that call.
    without_resources.reset();

    // The real icon must come back and the dot must go: the label's text is empty again and the
    // pixmap has its full size, so a single failed load is not remembered.
    card.set_status(CheckStatus::OK);
    EXPECT_TRUE(card.icon_label()->text().isEmpty());
    EXPECT_EQ(card.icon_label()->pixmap().size(), QSize(28, 28));
}

}  // namespace
}  // namespace vireth
