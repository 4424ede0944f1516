/*
 * A modal, frameless dialog that explains why administrator rights are needed and records whether
 * the user chose to relaunch. The constructor builds it whole; a caller may then swap the message
 * for a remedy, which also takes the relaunch button away. Closing it leaves the answer in one
 * flag for the caller to read: the dialog itself relaunches nothing.
 */
#include "ui/components/admin_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/components/fit_height.h"
#include "ui/components/icon_label.h"
#include "ui/icon_loader.h"
#include "ui/resources/styles.h"

namespace {

// Serves as the window title and again as a label's text, since a frameless window has no title
// bar to show it.
constexpr const char* TITLE = "Administrator Privileges Required";

constexpr const char* MESSAGE =
    "This installer should be run with administrator privileges\n"
    "to correctly install system components (VC++ and DirectX)\n"
    "and write game files.\n"
    "\n"
    "Please close and relaunch Vireth Installer by choosing\n"
    "\"Run as administrator\".";

constexpr int DIALOG_WIDTH = 500;

// Starts from the widget's own font, so that only size and weight change and the family stays.
QFont sized_font(const QWidget* widget, int point_size, bool bold) {
    QFont font = widget->font();
    font.setPointSize(point_size);
    font.setBold(bold);
    return font;
}

}  // namespace

AdminDialog::AdminDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(TITLE);
    setModal(true);
    vireth::apply_base_font(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The main window, which carries the application's sheet, does not exist yet: the dialog
    // carries it itself, so that its buttons look like the window's.
    setStyleSheet(vireth::get_stylesheet());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(20);

    auto* icon_label = new QLabel(this);
    icon_label->setObjectName("iconLabel");
    icon_label->setFixedSize(64, 64);
    icon_label->setAlignment(Qt::AlignCenter);
    vireth::show_icon(
        icon_label,
        vireth::load_icon(vireth::Icons::WARNING_AMBER, 64, vireth::color_text("warning")), 64);
    layout->addWidget(icon_label, 0, Qt::AlignCenter);

    auto* title_label = new QLabel(TITLE, this);
    title_label->setObjectName("titleLabel");
    title_label->setFont(sized_font(title_label, 16, true));
    title_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_label);

    auto* message_label = new QLabel(MESSAGE, this);
    _message_label = message_label;
    message_label->setObjectName("messageLabel");
    // A remedy put here later may have longer lines than the message; they wrap within the 436
    // pixels that two margins of 32 leave of the 500.
    message_label->setWordWrap(true);
    message_label->setFont(sized_font(message_label, 11, false));
    message_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(message_label);

    auto* button_row = new QHBoxLayout();
    button_row->setSpacing(12);
    auto* exit_button = new ModernButton("Exit", "destructive", this);
    exit_button->setObjectName("exitButton");
    // The two minimum widths and the spacing, 140 + 12 + 220 = 372, fit in the 436 pixels between
    // the margins.
    exit_button->setMinimumSize(140, 40);
    auto* relaunch_button = new ModernButton("Relaunch as Administrator", "primary", this);
    _relaunch_button = relaunch_button;
    relaunch_button->setObjectName("relaunchButton");
    relaunch_button->setMinimumSize(220, 40);
    button_row->addWidget(exit_button);
    button_row->addWidget(relaunch_button);
    layout->addLayout(button_row);

    connect(exit_button, &QPushButton::clicked, this, &AdminDialog::_on_exit);
    connect(relaunch_button, &QPushButton::clicked, this, &AdminDialog::_on_relaunch);

    // Comes last, since the height follows from the content, which must all be in the layout by
    // then.
    vireth::fit_height_to_content(this, DIALOG_WIDTH);
}

void AdminDialog::explain_instead_of_relaunch(const QString& remedy) {
    _message_label->setText(remedy);
    _relaunch_button->hide();
    // The new text and the hidden button change the height needed, so it is fitted again at the
    // same width.
    vireth::fit_height_to_content(this, DIALOG_WIDTH);
}

// Escape reaches reject() without passing through here; the flag starts out false, so both ways
// give the same answer.
void AdminDialog::_on_exit() {
    _relaunch_requested = false;
    reject();
}

void AdminDialog::_on_relaunch() {
    // Set before accept(), which closes the dialog and emits its signals, so that a handler of
    // those already reads true.
    _relaunch_requested = true;
    accept();
}
