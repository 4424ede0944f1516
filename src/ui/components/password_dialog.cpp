#include "ui/components/password_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "engine/transfer/transfer_public.h"
#include "ui/components/fit_height.h"
#include "ui/components/repolish.h"
#include "ui/resources/styles.h"

PasswordDialog::PasswordDialog(QWidget* parent, const QString& expected_digest)
    : QDialog(parent), _expected_digest(expected_digest) {
    // Part of the dialog: it dies with it, so a dialog closed early sees no late restyle.
    _error_style_timer.setSingleShot(true);
    _error_style_timer.setInterval(ERROR_STYLE_MS);
    connect(&_error_style_timer, &QTimer::timeout, this, [this] { _show_error_style(false); });
    _setup_ui();
}

void PasswordDialog::_setup_ui() {
    setWindowTitle("Developer Access");
    setModal(true);
    vireth::apply_base_font(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto* title_label = new QLabel("Enter Developer Password", this);
    title_label->setObjectName("titleLabel");
    QFont title_font = title_label->font();
    title_font.setPointSize(14);
    title_font.setBold(true);
    title_label->setFont(title_font);
    title_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_label);

    _password_field = new QLineEdit(this);
    _password_field->setObjectName("passwordField");
    _password_field->setEchoMode(QLineEdit::Password);
    _password_field->setPlaceholderText("Password");
    _password_field->setFixedHeight(40);
    layout->addWidget(_password_field);

    auto* button_row = new QHBoxLayout();
    button_row->setSpacing(12);
    auto* cancel_button = new ModernButton("Cancel", "secondary", this);
    cancel_button->setObjectName("cancelButton");
    cancel_button->setFixedHeight(36);
    auto* ok_button = new ModernButton("OK", "primary", this);
    ok_button->setObjectName("okButton");
    ok_button->setFixedHeight(36);
    button_row->addWidget(cancel_button);
    button_row->addWidget(ok_button);
    layout->addLayout(button_row);
    // Return in the field presses OK, the default button, whatever the attempt's outcome; a
    // focused button takes Return for itself.
    cancel_button->setAutoDefault(false);
    ok_button->setAutoDefault(false);
    ok_button->setDefault(true);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok_button, &QPushButton::clicked, this, &PasswordDialog::_on_ok);

    _password_field->setFocus();
    vireth::fit_height_to_content(this, 350);
}

void PasswordDialog::_on_ok() {
    // No trimming: blanks typed around the password are part of it.
    const QByteArray typed = _password_field->text().toUtf8();
    const std::string digest =
        vireth::sha256_hex(std::string_view(typed.constData(), typed.size()));
    if (!_expected_digest.isEmpty() &&
        _expected_digest.toLower() == QString::fromStdString(digest)) {
        _password_field->clear();
        accept();
        return;
    }
    _password_field->clear();
    _show_error_style(true);
    _error_style_timer.start();
}

void PasswordDialog::_show_error_style(bool shown) {
    _password_field->setProperty("tone", shown ? QStringLiteral("error") : QString());
    vireth::repolish(_password_field);
}
