#pragma once
// How a widget is presented to screen readers where Qt's default would mislead them: a card
// drawn from an icon and three labels is a frame with four children, read in pieces; a box
// that holds the cards is an unnamed frame. A widget given a role here is presented with it,
// and with the children the role calls for.

#include <QAccessible>

class QString;
class QWidget;

namespace vireth {

enum class AccessibleChildren {
    LISTED,         // every child widget, as Qt lists them
    NONE,           // none: the widget's name and description say all it shows
    PRESENTED_ONLY  // only the children that were given a role here (a list's items)
};

// To be called before the widget is first shown, when screen readers first ask for it.
void present_as(QWidget* widget, QAccessible::Role role,
                AccessibleChildren children = AccessibleChildren::LISTED);

// Qt tells screen readers of every new name or description, the same or not: these tell them
// of a change only, so that a bar or card redrawn often does not flood them with events (Orca
// drops notifications in a flood).
void set_accessible_name_if_new(QWidget* widget, const QString& name);
void set_accessible_description_if_new(QWidget* widget, const QString& description);

}  // namespace vireth
