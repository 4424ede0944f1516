#include "ui/icon_render.h"

#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <array>

#include "ui/drawn_icon_engine.h"

namespace vireth {
namespace {

// The pixel sizes each drawing was rendered at, smallest first (cmake/icon_pictures.cmake):
// the sizes the window asks for, at 1x and at the usual screen scalings.
constexpr std::array PICTURE_SIZES = {VIRETH_ICON_PICTURE_SIZES};

QString picture_path(const QString& svg_path, int size) {
    const QFileInfo drawing(svg_path);
    return drawing.path() + QStringLiteral("/") + drawing.completeBaseName() +
           QStringLiteral("-%1.png").arg(size);
}

// The picture drawn at `size` pixels, else the smallest larger one scaled down, else the
// largest scaled up.
QImage picture_for(const QString& svg_path, int size) {
    int chosen = PICTURE_SIZES.back();
    for (const int candidate : PICTURE_SIZES) {
        if (candidate >= size) {
            chosen = candidate;
            break;
        }
    }
    QImage picture(picture_path(svg_path, chosen));
    if (picture.isNull() || chosen == size) {
        return picture;
    }
    return picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

std::optional<QIcon> render_recoloured_icon(const QString& svg_path, int size,
                                            const QString& color) {
    const QColor tint = QColor::fromString(color);
    if (size <= 0 || !tint.isValid()) {
        return std::nullopt;
    }
    if (picture_for(svg_path, size).isNull()) {
        return std::nullopt;
    }
    // Tinted at the pixels the screen has, from the picture drawn nearest that size.
    return QIcon(new DrawnIconEngine(size, [svg_path, tint](int pixels) {
        QImage picture = picture_for(svg_path, pixels);
        if (picture.isNull()) {
            return picture;
        }
        // The drawings use one colour, currentColor; their pictures keep its coverage in the
        // alpha channel, which the tint takes over.
        picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(picture.rect(), tint);
        painter.end();
        return picture;
    }));
}

QIcon plain_icon(const QString& svg_path) {
    QIcon icon;
    for (const int size : PICTURE_SIZES) {
        icon.addFile(picture_path(svg_path, size), QSize(size, size));
    }
    return icon;
}

std::optional<QString> missing_icon_component() {
    if (!QImageReader::supportedImageFormats().contains("png")) {
        return QStringLiteral("Qt PNG image format");
    }
    return std::nullopt;
}

}  // namespace vireth
