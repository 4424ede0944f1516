#pragma once

#include <QLabel>
#include <QString>

#include "engine/core/check_status.h"

// A coloured label for a requirement's state; the sheet colours it by its `status` property
// ("OK", "MISSING", "ERROR", "WAITING"). A new pill is the grey "WAITING" pill.
class StatusPill : public QLabel {
    Q_OBJECT

public:
    explicit StatusPill(QWidget* parent = nullptr);

    const QString& status() const { return _status; }

    void update_status_style(const QString& status_value);

    // Shows the status's display value in upper case; with `animate` the pill fades in over
    // 200 ms, even when the status did not change.
    void set_status(vireth::CheckStatus status, bool animate = true);

private:
    QString _status;
};

// Global for the style sheet's type selectors (see glass_card.h).
namespace vireth {
using ::StatusPill;
}  // namespace vireth
