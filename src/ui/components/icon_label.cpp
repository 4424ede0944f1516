#include "ui/components/icon_label.h"

#include <QEvent>
#include <QPixmap>

namespace vireth {
namespace {

constexpr const char* KEEPER_NAME = "iconKeeper";

void set_picture(QLabel* label, const QIcon& icon, int size) {
    label->setPixmap(icon.pixmap(QSize(size, size), label->devicePixelRatioF()));
}

// Draws the label's icon again where its picture is not at the label's pixel ratio.
class IconKeeper : public QObject {
public:
    IconKeeper(QLabel* label, QIcon icon, int size)
        : QObject(label), _label(label), _icon(std::move(icon)), _size(size) {
        setObjectName(KEEPER_NAME);
        label->installEventFilter(this);
    }

    void keep(const QIcon& icon, int size) {
        _icon = icon;
        _size = size;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A label made before its window knew its screen, or one whose owner put its own
        // picture back (a message box does when it is styled), is drawn again as it shows.
        const bool shown_anew =
            event->type() == QEvent::Show || event->type() == QEvent::ScreenChangeInternal;
        if (watched == _label && shown_anew &&
            _label->pixmap().devicePixelRatio() != _label->devicePixelRatioF()) {
            set_picture(_label, _icon, _size);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel* _label;
    QIcon _icon;
    int _size;
};

}  // namespace

void show_icon(QLabel* label, const QIcon& icon, int size) {
    set_picture(label, icon, size);
    // The class has no meta-object of its own, so it is found by its name.
    if (auto* found = label->findChild<QObject*>(KEEPER_NAME, Qt::FindDirectChildrenOnly)) {
        static_cast<IconKeeper*>(found)->keep(icon, size);
    } else {
        new IconKeeper(label, icon, size);
    }
}

}  // namespace vireth
