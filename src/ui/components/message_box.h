#pragma once

#include <memory>

#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace vireth {

// A modal message box in the installer's dark theme, light text on the window's background,
// whatever sheet its parent carries (or none, before the window exists). Returns when the box
// is dismissed.
void show_message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                      const QString& text);

// The same box, not yet shown, for callers that show it themselves.
std::unique_ptr<QMessageBox> create_message_box(QWidget* parent, QMessageBox::Icon icon,
                                                const QString& title, const QString& text);

}  // namespace vireth
