#include "ui/components/message_box.h"

#include <QAbstractButton>
#include <QIcon>

#include "ui/resources/styles.h"

namespace vireth {

QString message_box_stylesheet() {
    // Without a sheet of its own a box takes the platform's light background, while the
    // window's sheet turns every text white: the box would be unreadable.
    return themed(
        "QMessageBox { background-color: {bg_dark}; font-family: 'Inter', 'Segoe UI', system-ui, "
        "sans-serif; }"
        "QMessageBox QLabel { color: {zinc_100}; background: transparent; font-size: 14px; }"
        "QMessageBox QPushButton { background-color: {primary}; color: {text_primary}; border: "
        "none; "
        "border-radius: 8px; padding: 8px 20px; min-width: 56px; font-size: 14px; "
        "font-weight: 500; }"
        "QMessageBox QPushButton:hover { background-color: {primary_hover}; }"
        "QMessageBox QPushButton:pressed { background-color: {primary_active}; }");
}

std::unique_ptr<QMessageBox> create_message_box(QWidget* parent, QMessageBox::Icon icon,
                                                const QString& title, const QString& text) {
    auto box = std::make_unique<QMessageBox>(icon, title, text, QMessageBox::Ok, parent);
    box->setObjectName("messageBox");
    apply_base_font(box.get());
    box->setStyleSheet(message_box_stylesheet());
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
