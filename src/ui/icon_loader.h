#pragma once
// Icons drawn from the SVG files compiled into the executable, optionally recoloured.

#include <QIcon>
#include <QString>

#include <optional>
#include <stdexcept>

#include "engine/core/check_status.h"

namespace vireth {

// The icon names the interface uses; each is the base name of an SVG file in assets/icons.
namespace Icons {
inline constexpr const char* CHECK_CIRCLE = "check_circle";
inline constexpr const char* ERROR_OUTLINE = "error_outline";
inline constexpr const char* WARNING_AMBER = "warning_amber";
inline constexpr const char* CLOUD_DOWNLOAD = "cloud_download";
inline constexpr const char* PLAY_ARROW = "play_arrow";
inline constexpr const char* FOLDER_OPEN = "folder_open";
inline constexpr const char* MEMORY = "memory";
inline constexpr const char* BUILD = "build";
inline constexpr const char* BOLT = "bolt";
inline constexpr const char* TASK_ALT = "task_alt";
inline constexpr const char* CLOSE = "close";
inline constexpr const char* FAVORITE = "favorite";
}  // namespace Icons

// The message is "Icon not found: {path}".
class IconNotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder holding the read-only resources that ship inside the executable (icon.ico and
// assets/icons). It is the resource root ":/", so the program stays one file.
QString resources_directory();

// Makes the faces compiled in under :/fonts (the Windows build's Inter) known to the toolkit,
// so the style sheet finds them on a system that lacks them. Does nothing without such faces.
void register_bundled_fonts();

// The full path of the icon's SVG file; throws IconNotFoundError when there is none.
QString get_icon_path(const QString& name);

// Without a colour the icon scales with whatever size a widget asks for and `size` is unused;
// with one (even an empty text) the icon is one recoloured size x size pixmap.
QIcon load_icon(const QString& name, int size = 24,
                const std::optional<QString>& color = std::nullopt);

// Rewrites fill="currentColor" and stroke="currentColor" to the colour and renders the
// document into one size x size pixmap. Any failure yields the plain icon from the file.
QIcon colorize_svg_icon(const QString& path, int size, const QString& color);

// The icon and colour that stand for a requirement's status: a green check, an amber warning,
// a red error, and a grey outline while waiting (or for anything else).
struct StatusIcon {
    QString name;
    QString color;
};
StatusIcon status_icon_for(CheckStatus status);

// "OK", "MISSING", "ERROR" (any case) map to their coloured icons, anything else to grey.
QIcon get_status_icon(const QString& status, int size = 24);

}  // namespace vireth
