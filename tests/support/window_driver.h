#pragma once
// Drives the installer window from outside, as a player and its workers do: controls are found
// by object name, worker results are delivered to the window's slots by name, and check
// completions are counted through its signal.

#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

// Calls a slot of the window by name, on this thread, as a queued worker signal would.
template <typename... Arguments>
void deliver(InstallerWindow& window, const char* slot, Arguments... arguments) {
    ASSERT_TRUE(QMetaObject::invokeMethod(&window, slot, Qt::DirectConnection, arguments...))
        << "no slot " << slot;
}

inline void deliver_check_results(InstallerWindow& window, const CheckResults& results) {
    deliver(window, "_on_checks_complete", Q_ARG(vireth::CheckResults, results));
}

inline void deliver_stage(InstallerWindow& window, InstallStage stage) {
    deliver(window, "_on_stage_changed", Q_ARG(vireth::InstallStage, stage));
}

inline void deliver_progress(InstallerWindow& window, qint64 current, qint64 total) {
    deliver(window, "_on_progress", Q_ARG(qint64, current), Q_ARG(qint64, total));
}

// Counts the window's completed checks from its construction on.
class CheckCounter {
public:
    explicit CheckCounter(InstallerWindow& window) : _count(std::make_shared<int>(0)) {
        QObject::connect(&window, &InstallerWindow::checks_completed, &window,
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
