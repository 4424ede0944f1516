// The main of test programs that build widgets: one QApplication for the whole run, created
// before any test and alive until the last has finished. Widgets are drawn on the "offscreen"
// platform unless QT_QPA_PLATFORM says otherwise, so the tests (and CTest's listing of them)
// need no display.

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
