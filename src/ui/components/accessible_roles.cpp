/*
 * Presents chosen widgets to screen readers with a role and a set of children picked by the
 * caller. present_as records both as dynamic properties on the widget; when Qt later asks for the
 * widget's accessible interface, the factory reads them back and builds a PresentedWidget, which
 * answers questions about children by the recorded choice. A widget without the role property is
 * left to Qt's other factories.
 */
#include "ui/components/accessible_roles.h"

#include <QAccessibleWidget>
#include <QList>
#include <QVariant>
#include <QWidget>

namespace vireth {

namespace {

constexpr const char* ROLE_PROPERTY = "_vireth_accessible_role";
constexpr const char* CHILDREN_PROPERTY = "_vireth_accessible_children";

// With LISTED the child queries go to the base class; otherwise all four answer from _kids(), so
// that count, index and position agree on one list in one order.
class PresentedWidget : public QAccessibleWidget {
public:
    PresentedWidget(QWidget* widget, QAccessible::Role role, AccessibleChildren children)
        : QAccessibleWidget(widget, role), _children(children) {}

    int childCount() const override {
        return _children == AccessibleChildren::LISTED ? QAccessibleWidget::childCount()
                                                       : static_cast<int>(_kids().size());
    }

    QAccessibleInterface* child(int index) const override {
        if (_children == AccessibleChildren::LISTED) {
            return QAccessibleWidget::child(index);
        }
        const QList<QWidget*> kids = _kids();
        return index >= 0 && index < kids.size()
                   ? QAccessible::queryAccessibleInterface(kids[index])
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (_children == AccessibleChildren::LISTED) {
            return QAccessibleWidget::indexOfChild(child);
        }
        // A non-widget casts to null, which the list never holds, so it gives -1 just as an
        // unlisted widget does.
        return child ? static_cast<int>(_kids().indexOf(qobject_cast<QWidget*>(child->object())))
                     : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        if (_children == AccessibleChildren::LISTED) {
            return QAccessibleWidget::childAt(x, y);
        }
        for (QWidget* kid : _kids()) {
            // x and y are screen coordinates, as rect() is; where kids overlap, the first in child
            // order wins.
            if (QAccessibleInterface* presented = QAccessible::queryAccessibleInterface(kid);
                presented && presented->rect().contains(x, y)) {
                return presented;
            }
        }
        return nullptr;
    }

private:
    // Built anew at each call, so a child added, removed or given a role later counts from the
    // next query. Only direct children are looked at: a presented widget inside a plain container
    // is not found.
    QList<QWidget*> _kids() const {
        QList<QWidget*> kids;
        if (_children == AccessibleChildren::NONE) {
            return kids;
        }
        for (QObject* object : widget()->children()) {
            auto* kid = qobject_cast<QWidget*>(object);
            // isValid() asks whether a role was set, whatever its number. A child that is a window
            // of its own, such as a dialog, is left out.
            if (kid && !kid->isWindow() && kid->property(ROLE_PROPERTY).isValid()) {
                kids.push_back(kid);
            }
        }
        return kids;
    }

    AccessibleChildren _children;
};

// Asked with each class name of an object's hierarchy, most derived first: the first answer
// for a widget that was given a role is this one.
QAccessibleInterface* presented_widget(const QString& /*class_name*/, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) {
        return nullptr;
    }
    const QVariant role = widget->property(ROLE_PROPERTY);
    if (!role.isValid()) {
        return nullptr;
    }
    // Qt's accessibility cache takes ownership of the returned interface.
    return new PresentedWidget(
        widget, static_cast<QAccessible::Role>(role.toInt()),
        static_cast<AccessibleChildren>(widget->property(CHILDREN_PROPERTY).toInt()));
}

}  // namespace

void present_as(QWidget* widget, QAccessible::Role role, AccessibleChildren children) {
    // The static's initializer runs once, so the first call installs the factory for all later
    // ones.
    static const bool installed = [] {
        QAccessible::installFactory(&presented_widget);
        return true;
    }();
    (void)installed;
    widget->setProperty(ROLE_PROPERTY, static_cast<int>(role));
    widget->setProperty(CHILDREN_PROPERTY, static_cast<int>(children));
}

void set_accessible_name_if_new(QWidget* widget, const QString& name) {
    if (widget->accessibleName() != name) {
        widget->setAccessibleName(name);
    }
}

void set_accessible_description_if_new(QWidget* widget, const QString& description) {
    if (widget->accessibleDescription() != description) {
        widget->setAccessibleDescription(description);
    }
}

}  // namespace vireth
