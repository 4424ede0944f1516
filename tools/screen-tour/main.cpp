// Saves every screen of the installer as a player meets it (the window in each phase, its
// dialogs and its message boxes) as PNG files, from the real widgets. On the "offscreen"
// platform unless QT_QPA_PLATFORM says otherwise.
//
// Usage: screen-tour [OUTPUT_DIR] [SCREEN...]     (default: ./screens, every screen)

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/screen-tour/screen_tour.h"

int main(int argc, char** argv) {
    if (argc > 1 && argv[1][0] == '-') {
        std::fprintf(stderr, "Usage: screen-tour [OUTPUT_DIR] [SCREEN...]\n");
        return 2;
    }
    // A 1920 x 1080 screen, where the window has its full size (the offscreen platform's own
    // screen is 800 x 600, and the window would shrink to fit it).
    QTemporaryDir screens;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && screens.isValid()) {
        QFile screen_file(screens.filePath(QStringLiteral("screen.json")));
        if (screen_file.open(QIODevice::WriteOnly)) {
            screen_file.write(
                R"({"screens": [{"name": "full-hd", "width": 1920, "height": 1080}]})");
            screen_file.close();
        }
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen_file.fileName().toLocal8Bit());
    }
    QApplication application(argc, argv);
    const QDir output(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens"));
    std::vector<std::string> names(argv + std::min(argc, 2), argv + argc);
    if (names.empty()) {
        names = vireth::ScreenTour::screen_names();
    }
    QTemporaryDir base;
    if (!output.mkpath(QStringLiteral(".")) || !base.isValid()) {
        std::fprintf(stderr, "Cannot create the output or a temporary folder\n");
        return 1;
    }
    try {
        vireth::ScreenTour tour(base.path().toStdString());
        for (const std::string& name : names) {
            QWidget* screen = tour.show_screen(name);
            const QString path = output.filePath(QString::fromStdString(name) + ".png");
            const bool saved = screen->grab().save(path);
            std::printf("%s %s\n", saved ? "Wrote" : "Could not write", qPrintable(path));
            if (!saved) {
                return 1;
            }
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
