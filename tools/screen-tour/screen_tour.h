#pragma once
// Puts the real installer window, its dialogs and its message boxes into every state a player
// meets, one at a time, so that they can be saved as pictures and measured by the tests.
//
// The window is driven as its workers drive it: check results, install stages, progress and
// status texts are reported to its install session. An install started from a button downloads
// from a local server that accepts the connection and never answers, so the worker stays in its
// download while the tour shows the stages.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QTcpServer>
#include <QWidget>

namespace vireth {

class InstallerWindow;

class ScreenTour {
public:
    // Writes its config.json and log into `base_dir`, which must exist.
    explicit ScreenTour(std::filesystem::path base_dir);
    ~ScreenTour();

    // Every screen, in the order a player meets them.
    static std::vector<std::string> screen_names();

    // Builds the named screen anew and returns the top-level widget that shows it (the window,
    // a dialog or a box), shown and fully painted. It lives until the next call.
    QWidget* show_screen(const std::string& name);

private:
    void _open_window(bool test_overrides = false);
    void _close_all();
    QWidget* _show_window_screen(const std::string& name);
    QWidget* _show_dialog_screen(const std::string& name);
    QWidget* _show_box_screen(const std::string& name);

    std::filesystem::path _base_dir;
    QTcpServer _silent_server;
    std::unique_ptr<InstallerWindow> _window;
    std::unique_ptr<QWidget> _dialog;
};

}  // namespace vireth
