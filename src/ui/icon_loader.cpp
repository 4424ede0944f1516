#include "ui/icon_loader.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QStringDecoder>
#include <QSvgRenderer>

#include "ui/resources/styles.h"

#include <exception>

// The resources live in a static library; nothing else refers to their registration code, so
// the linker would drop it from the executable unless it is called explicitly. The function
// must sit outside any namespace for Q_INIT_RESOURCE.
static void register_compiled_resources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(vireth_resources);
        return true;
    }();
    (void)registered;
}

namespace vireth {
namespace {

CheckStatus status_named(const QString& status) {
    const QString upper = status.toUpper();
    if (upper == QLatin1String("OK")) {
        return CheckStatus::OK;
    }
    if (upper == QLatin1String("MISSING")) {
        return CheckStatus::MISSING;
    }
    return upper == QLatin1String("ERROR") ? CheckStatus::ERROR : CheckStatus::WAITING;
}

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

std::optional<QIcon> render_recoloured(const QString& path, int size, const QString& color) {
    std::optional<QString> document = read_utf8_file(path);
    if (!document) {
        return std::nullopt;
    }
    // Only the exact attribute spelling is rewritten; a single-quoted value or one set inside
    // a style attribute keeps the drawing's own colour.
    document->replace(QStringLiteral("fill=\"currentColor\""),
                      QStringLiteral("fill=\"%1\"").arg(color));
    document->replace(QStringLiteral("stroke=\"currentColor\""),
                      QStringLiteral("stroke=\"%1\"").arg(color));

    QSvgRenderer renderer(document->toUtf8());
    if (!renderer.isValid() || size <= 0) {
        return std::nullopt;
    }
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

QString resources_directory() {
    register_compiled_resources();
    return QStringLiteral(":/");
}

QString get_icon_path(const QString& name) {
    const QString path =
        resources_directory() + QStringLiteral("assets/icons/") + name + QStringLiteral(".svg");
    if (!QFile::exists(path)) {
        throw IconNotFoundError("Icon not found: " + path.toStdString());
    }
    return path;
}

QIcon load_icon(const QString& name, int size, const std::optional<QString>& color) {
    const QString path = get_icon_path(name);
    if (!color) {
        return QIcon(path);
    }
    return colorize_svg_icon(path, size, *color);
}

QIcon colorize_svg_icon(const QString& path, int size, const QString& color) {
    try {
        if (std::optional<QIcon> icon = render_recoloured(path, size, color)) {
            return *icon;
        }
    } catch (const std::exception&) {
        // Recolouring is cosmetic: the drawing in its own colours will do.
    }
    return QIcon(path);
}

StatusIcon status_icon_for(CheckStatus status) {
    switch (status) {
        case CheckStatus::OK:
            return {Icons::CHECK_CIRCLE, color_text("success")};
        case CheckStatus::MISSING:
            return {Icons::WARNING_AMBER, color_text("warning")};
        case CheckStatus::ERROR:
            return {Icons::ERROR_OUTLINE, color_text("error")};
        case CheckStatus::WAITING:
            break;
    }
    return {Icons::ERROR_OUTLINE, color_text("zinc_500")};
}

QIcon get_status_icon(const QString& status, int size) {
    const StatusIcon icon = status_icon_for(status_named(status));
    return load_icon(icon.name, size, icon.color);
}

}  // namespace vireth
