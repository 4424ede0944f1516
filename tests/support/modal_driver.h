#pragma once
// Drives a dialog that code under test runs modally (exec): the action runs once a visible
// dialog of the wanted class exists, inside the dialog's own event loop.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vireth::test_support {

template <typename Dialog>
void when_shown(std::function<void(Dialog*)> action, int timeout_ms = 10000) {
    auto* timer = new QTimer;
    auto waited_ms = std::make_shared<int>(0);
    constexpr int TICK_MS = 10;
    QObject::connect(timer, &QTimer::timeout, [timer, action, waited_ms, timeout_ms] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<Dialog*>(widget);
            if (dialog && dialog->isVisible()) {
                timer->stop();
                timer->deleteLater();
                action(dialog);
                return;
            }
        }
        *waited_ms += TICK_MS;
        if (*waited_ms > timeout_ms) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no " << Dialog::staticMetaObject.className() << " was shown";
            // Leave no modal loop running, or the test would never end.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* any = qobject_cast<QDialog*>(widget); any && any->isVisible()) {
                    any->reject();
                }
            }
        }
    });
    timer->start(TICK_MS);
}

}  // namespace vireth::test_support
