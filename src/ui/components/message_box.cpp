#include "ui/components/message_box.h"

#include <QAbstractButton>
#include <QIcon>

#include "ui/resources/styles.h"

namespace vireth {

std::unique_ptr<QMessageBox> create_message_box(QWidget* parent, QMessageBox::Icon icon,
                                                const QString& title, const QString& text) {
    auto box = std::make_unique<QMessageBox>(icon, title, text, QMessageBox::Ok, parent);
    box->setObjectName("messageBox");
    apply_base_font(box.get());
    // The box may stand without the window (before it exists, or after it has gone), so it
    // carries the sheet itself; over the window the same rules apply twice, to the same effect.
    box->setProperty("withoutWindow", parent == nullptr);
    box->setStyleSheet(get_stylesheet());
    // Some platform styles put stock icons on the buttons; they clash with the theme.
    for (QAbstractButton* button : box->buttons()) {
        button->setIcon(QIcon());
    }
    return box;
}

void show_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                      const QString& text) {
    create_message_box(parent, icon, title, text)->exec();
}

}  // namespace vireth
