// Builds assets/icon.ico: the bolt icon in white on an indigo rounded square, one PNG image per
// size from 16 to 256 px, packed into a Windows icon file.
//
// Usage: make-app-icon SVG_FILE ICO_FILE
// The output is committed; run it again only when the drawing changes.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>
#include <vector>

namespace {

constexpr int SIZES[] = {16, 24, 32, 48, 64, 128, 256};
constexpr const char* BACKGROUND = "#4f46e5";  // the theme's primary colour
constexpr const char* FOREGROUND = "#ffffff";

QImage render_icon(const QByteArray& drawing, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    const qreal radius = size * 0.22;
    square.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    painter.fillPath(square, QColor(BACKGROUND));

    QSvgRenderer renderer(drawing);
    const qreal inset = size * 0.12;
    renderer.render(&painter, QRectF(inset, inset, size - 2 * inset, size - 2 * inset));
    painter.end();
    return image;
}

QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

template <typename Integer>
void append_little_endian(QByteArray& out, Integer value) {
    const Integer little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// ICONDIR, one ICONDIRENTRY per image, then the PNG streams; a width or height of 256 is
// written as 0 by the format's convention.
QByteArray ico_file(const std::vector<QByteArray>& pngs) {
    QByteArray out;
    append_little_endian<quint16>(out, 0);
    append_little_endian<quint16>(out, 1);
    append_little_endian<quint16>(out, static_cast<quint16>(pngs.size()));
    quint32 offset = 6 + 16 * static_cast<quint32>(pngs.size());
    for (std::size_t index = 0; index < pngs.size(); ++index) {
        const int size = SIZES[index];
        out.append(static_cast<char>(size >= 256 ? 0 : size));
        out.append(static_cast<char>(size >= 256 ? 0 : size));
        out.append(char(0));                     // no palette
        out.append(char(0));                     // reserved
        append_little_endian<quint16>(out, 1);   // colour planes
        append_little_endian<quint16>(out, 32);  // bits per pixel
        append_little_endian<quint32>(out, static_cast<quint32>(pngs[index].size()));
        append_little_endian<quint32>(out, offset);
        offset += static_cast<quint32>(pngs[index].size());
    }
    for (const QByteArray& png : pngs) {
        out.append(png);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");  // draws into images only; no display needed
    }
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "Usage: make-app-icon SVG_FILE ICO_FILE\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Cannot read %s\n", argv[1]);
        return 1;
    }
    QByteArray drawing = source.readAll();
    drawing.replace("fill=\"currentColor\"", QByteArray("fill=\"") + FOREGROUND + "\"");

    std::vector<QByteArray> pngs;
    for (const int size : SIZES) {
        pngs.push_back(png_bytes(render_icon(drawing, size)));
    }
    QFile target(QString::fromLocal8Bit(argv[2]));
    if (!target.open(QIODevice::WriteOnly) || target.write(ico_file(pngs)) < 0) {
        std::fprintf(stderr, "Cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("Wrote %s with %zu images\n", argv[2], pngs.size());
    return 0;
}
