// The gallery program: a separate executable linking vireth_ui, so it also shows that the
// compiled-in icons travel with every program built on the library.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <filesystem>

#include "support/process_runner.h"
#include "support/temp_dir.h"
#include "ui/resources/styles.h"

namespace vireth {
namespace {

using test_support::run_program;
using test_support::TempDir;

TEST(WidgetGallery, PrintsTheApplicationStylesheet) {
    const auto result = run_program(VIRETH_WIDGET_GALLERY_EXE, {"--print-stylesheet"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(QString::fromStdString(result.output), get_stylesheet());
}

TEST(WidgetGallery, RendersEveryWidgetIntoPngFiles) {
    TempDir output;
    const auto result = run_program(VIRETH_WIDGET_GALLERY_EXE, {output.path().string()},
                                    {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_EQ(result.exit_code, 0) << result.output;
    for (const char* name : {"buttons", "status_pills", "progress_bars", "download_stats",
                             "glass_card", "check_card_architecture", "check_card_vcruntime",
                             "check_card_directx", "check_card_game_files", "success_panel"}) {
        const std::filesystem::path picture = output / (std::string(name) + ".png");
        const QImage image(QString::fromStdString(picture.string()));
        EXPECT_FALSE(image.isNull()) << picture;
    }
}

}  // namespace
}  // namespace vireth
