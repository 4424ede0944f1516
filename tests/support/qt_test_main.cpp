// The main of test programs that build widgets: one QApplication for the whole run, created
// before any test and alive until the last has finished. Widgets are drawn on the "offscreen"
// platform unless QT_QPA_PLATFORM says otherwise, so the tests (and CTest's listing of them)
// need no display. Its screen is a 1920 x 1080 one unless the platform names a screen file:
// the offscreen default of 800 x 600 would be too short for the window's 680 pixels.

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" VIRETH_OFFSCREEN_SCREEN);
    }
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
