#pragma once
// Drives the installer window from outside, as a player and its workers do: controls are found
// by object name, and what the workers report goes to the window's install session through its
// public calls; check completions are counted through the session's signal.

#include <QObject>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/config_loader.h"
#include "support/widget_testing.h"
#include "ui/installer_window.h"

namespace vireth::test_support {

// The named descendant; a test that asks for one that does not exist fails.
template <typename Widget = QWidget>
Widget* child(const QObject& parent, const char* name) {
    auto* found = parent.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << "no " << Widget::staticMetaObject.className() << " named " << name;
    return found;
}

// A window for `base_dir` with the config.json written there, as start-up reads it.
inline std::unique_ptr<InstallerWindow> window_for(const std::filesystem::path& base_dir) {
    return std::make_unique<InstallerWindow>(base_dir, load_config(base_dir));
}

// Counts the checks whose results the window's session has applied, from its construction on.
class CheckCounter {
public:
    explicit CheckCounter(InstallerWindow& window) : _count(std::make_shared<int>(0)) {
        QObject::connect(&window.session(), &InstallSession::checks_completed, &window,
                         [count = _count] { ++*count; });
    }
    int count() const { return *_count; }
    // Waits until at least `completed` checks have completed.
    bool wait_for(int completed, int timeout_ms = 60000) const {
        return process_events_until([this, completed] { return *_count >= completed; }, timeout_ms);
    }

private:
    std::shared_ptr<int> _count;
};

}  // namespace vireth::test_support
