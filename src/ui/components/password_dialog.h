#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTimer>

#include "ui/components/modern_button.h"

// Asks for the developer password and accepts only when the SHA-256 of the typed text matches
// the configured digest. The typed text is neither logged nor kept. Its controls are named
// "passwordField", "okButton" and "cancelButton".
class PasswordDialog : public QDialog {
    Q_OBJECT

public:
    // How long a wrong attempt leaves the field in the error style (its "tone" property is
    // "error" meanwhile).
    static constexpr int ERROR_STYLE_MS = 1000;

    // An empty `expected_digest` accepts no password at all.
    PasswordDialog(QWidget* parent, const QString& expected_digest);

private slots:
    void _on_ok();

private:
    void _setup_ui();
    void _show_error_style(bool shown);

    QLineEdit* _password_field = nullptr;
    QString _expected_digest;
    QTimer _error_style_timer;
};

// Global for the style sheet's type selectors (see glass_card.h).
namespace vireth {
using ::PasswordDialog;
}  // namespace vireth
