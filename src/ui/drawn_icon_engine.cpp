/*
 * Turns a drawing function into an icon engine that keeps each pixmap it has made. Painting
 * converts the target rectangle to device pixels and goes through pixmap(), which draws only on
 * the first request for a size and mode. The icon's on or off state makes no difference.
 */
#include "ui/drawn_icon_engine.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace vireth {

DrawnIconEngine::DrawnIconEngine(int size, Draw draw)
    : _size(size),
      _draw(std::make_shared<const Draw>(std::move(draw))),
      _drawn(std::make_shared<QHash<quint64, QPixmap>>()) {}

void DrawnIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                            QIcon::State state) {
    // A 20-pixel rectangle at a ratio of 1.5 asks for 30 pixels. The ratio is then set on a copy,
    // so the remembered pixmap is unchanged.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
    drawn.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, drawn);
}

QSize DrawnIconEngine::actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) {
    const int side = std::min(size.width(), size.height());
    return {side, side};
}

QPixmap DrawnIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State /*state*/) {
    const int pixels = std::min(size.width(), size.height());
    if (pixels <= 0) {
        return {};
    }
    // The mode takes the low 8 bits and the size the rest: 30 pixels with mode 1 gives 30 * 256 +
    // 1 = 7681.
    const quint64 key = (static_cast<quint64>(pixels) << 8) | static_cast<quint64>(mode);
    if (const auto found = _drawn->constFind(key); found != _drawn->constEnd()) {
        return *found;
    }
    QPixmap drawn = QPixmap::fromImage((*_draw)(pixels));
    if (!drawn.isNull() && mode != QIcon::Normal && mode != QIcon::Active && qApp) {
        // A disabled or selected button greys or tints its icon as the style does its others.
        const QStyleOption option;
        drawn = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
    }
    // A null drawing is remembered too, so a failed size is not tried again.
    _drawn->insert(key, drawn);
    return drawn;
}

QList<QSize> DrawnIconEngine::availableSizes(QIcon::Mode /*mode*/, QIcon::State /*state*/) {
    return {QSize(_size, _size)};
}

QIconEngine* DrawnIconEngine::clone() const {
    return new DrawnIconEngine(*this);
}

QString DrawnIconEngine::key() const {
    return QStringLiteral("DrawnIconEngine");
}

}  // namespace vireth
