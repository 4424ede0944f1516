/*
 * Finds icons among the compiled-in resources by name and returns them plain or recoloured. Every
 * path is built on resources_directory(), which registers the resources before the first lookup. A
 * missing file throws, while a failed recolouring falls back to the plain icon. Status icons take
 * the same route, once the status has been turned into an icon name and a colour.
 */
#include "ui/icon_loader.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>

#include "ui/icon_render.h"
#include "ui/resources/styles.h"

#include <exception>

// The resources live in a static library; nothing else refers to their registration code, so
// the linker would drop it from the executable unless it is called explicitly. The function
// must sit outside any namespace for Q_INIT_RESOURCE.
static void register_compiled_resources() {
    // A local static is initialised once, so repeated calls cost next to nothing.
    static const bool registered = [] {
        Q_INIT_RESOURCE(vireth_resources);
        return true;
    }();
    (void)registered;
}

namespace vireth {
namespace {

// Unknown or empty text counts as WAITING, which leads to the grey icon; "missing" matches in any
// case.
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

}  // namespace

QString resources_directory() {
    register_compiled_resources();
    return QStringLiteral(":/");
}

void register_bundled_fonts() {
    // Called only for its registration; without it the font folder could look empty.
    resources_directory();
    QDirIterator faces(QStringLiteral(":/fonts"), QDir::Files);
    while (faces.hasNext()) {
        QFontDatabase::addApplicationFont(faces.next());
    }
}

QString get_icon_path(const QString& name) {
    // The name "bolt" gives ":/assets/icons/bolt.svg".
    const QString path =
        resources_directory() + QStringLiteral("assets/icons/") + name + QStringLiteral(".svg");
    if (!QFile::exists(path)) {
        throw IconNotFoundError("Icon not found: " + path.toStdString());
    }
    return path;
}

QIcon load_icon(const QString& name, int size, const std::optional<QString>& color) {
    // Looked up before the colour is considered, so a missing file throws in both cases.
    const QString path = get_icon_path(name);
    if (!color) {
        return plain_icon(path);
    }
    return colorize_svg_icon(path, size, *color);
}

QIcon colorize_svg_icon(const QString& path, int size, const QString& color) {
    try {
        // Recolouring can fail by returning nothing or by throwing; both end at the plain icon
        // below.
        if (std::optional<QIcon> icon = render_recoloured_icon(path, size, color)) {
            return *icon;
        }
    } catch (const std::exception&) {
        // Recolouring is cosmetic: the drawing in its own colours will do.
    }
    return plain_icon(path);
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
            // Leaves the switch to share the grey icon with values outside the enumeration.
            break;
    }
    return {Icons::ERROR_OUTLINE, color_text("zinc_500")};
}

QIcon get_status_icon(const QString& status, int size) {
    const StatusIcon icon = status_icon_for(status_named(status));
    return load_icon(icon.name, size, icon.color);
}

}  // namespace vireth
