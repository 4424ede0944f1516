#pragma once
// An icon that draws itself anew at every pixel size it is asked for: on a screen scaled to
// 150 % or 200 % a 28-pixel icon is drawn at 42 or 56 pixels, not stretched from 28.

#include <QHash>
#include <QIconEngine>
#include <QImage>

#include <functional>
#include <memory>

namespace vireth {

class DrawnIconEngine : public QIconEngine {
public:
    // `draw` returns the drawing as a square of the given number of pixels, or a null image.
    using Draw = std::function<QImage(int pixels)>;

    // `size` is the one size the icon reports as available (the size its caller asked for).
    DrawnIconEngine(int size, Draw draw);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;

private:
    int _size;
    // Shared with the clones: the drawing and the pixels drawn so far, by size and mode.
    std::shared_ptr<const Draw> _draw;
    std::shared_ptr<QHash<quint64, QPixmap>> _drawn;
};

}  // namespace vireth
