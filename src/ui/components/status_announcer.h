#pragma once

#include <QString>
#include <QWidget>

// What screen readers read out as the window's state changes (what is missing, each step,
// a failure and its reason, the ready screen), whatever has the focus: an invisible
// notification of the window, which a screen reader speaks as it appears. Qt's own alert
// event reaches no screen reader: AT-SPI drops it, and on Windows it only plays a sound.
class StatusAnnouncer : public QWidget {
    Q_OBJECT

public:
    explicit StatusAnnouncer(QWidget* parent);

    // Has `text` read out; an empty text is not announced.
    void announce(const QString& text);
    const QString& last_announcement() const { return _last; }

signals:
    void announced(const QString& text);

private:
    QString _last;
};

namespace vireth {
using ::StatusAnnouncer;
}  // namespace vireth
