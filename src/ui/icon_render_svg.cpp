#include "ui/icon_render.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QStringDecoder>
#include <QSvgRenderer>

#include "ui/drawn_icon_engine.h"

namespace vireth {
namespace {

std::optional<QString> read_utf8_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::optional<QIcon> render_recoloured_icon(const QString& svg_path, int size,
                                            const QString& color) {
    std::optional<QString> document = read_utf8_file(svg_path);
    if (!document) {
        return std::nullopt;
    }
    // Only the exact attribute spelling is rewritten; a single-quoted value or one set inside
    // a style attribute keeps the drawing's own colour.
    document->replace(QStringLiteral("fill=\"currentColor\""),
                      QStringLiteral("fill=\"%1\"").arg(color));
    document->replace(QStringLiteral("stroke=\"currentColor\""),
                      QStringLiteral("stroke=\"%1\"").arg(color));

    const QByteArray recoloured = document->toUtf8();
    if (!QSvgRenderer(recoloured).isValid() || size <= 0) {
        return std::nullopt;
    }
    // Drawn at the pixels the screen has, so that it stays sharp when the screen is scaled.
    return QIcon(new DrawnIconEngine(size, [recoloured](int pixels) {
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(recoloured);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        return image;
    }));
}

QIcon plain_icon(const QString& svg_path) {
    return QIcon(svg_path);
}

std::optional<QString> missing_icon_component() {
    if (!QImageReader::supportedImageFormats().contains("svg")) {
        return QStringLiteral("Qt SVG image format plugin (imageformats/qsvg)");
    }
    return std::nullopt;
}

}  // namespace vireth
