#include "ui/components/status_announcer.h"

#include <QAccessible>
#include <QWindow>

#include "platform/screen_reader.h"
#include "ui/components/accessible_roles.h"

using namespace vireth;

StatusAnnouncer::StatusAnnouncer(QWidget* parent) : QWidget(parent) {
    setObjectName("statusAnnouncer");
    present_as(this, QAccessible::Notification, AccessibleChildren::NONE);
    // Nothing to see or click: it is there for screen readers alone, outside every layout.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 0, 0);
}

void StatusAnnouncer::announce(const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    _last = text;
    setAccessibleName(text);
    // A notification is read as it shows (Orca reads it then, in any window of the
    // application); shown again, it is read again with its new text.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    if (const QWindow* handle = window()->windowHandle()) {
        platform::notify_screen_readers(static_cast<std::uintptr_t>(handle->winId()),
                                        text.toStdString());
    }
    emit announced(text);
}
