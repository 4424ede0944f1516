#pragma once
// How an icon's drawing becomes pixels. Where the build has Qt SVG the drawing itself is
// rendered; the Windows build, whose static Qt has no SVG module, carries pictures of the same
// drawings rendered at build time at several sizes (icon_render_pictures.cpp).

#include <QIcon>
#include <QString>

#include <optional>

namespace vireth {

// The drawing at `svg_path` with fill="currentColor" and stroke="currentColor" in `color`, as
// one size x size pixmap; nothing when it cannot be drawn.
std::optional<QIcon> render_recoloured_icon(const QString& svg_path, int size,
                                            const QString& color);

// The drawing in its own colours, at whatever size a widget asks for.
QIcon plain_icon(const QString& svg_path);

// What the build would need to draw its icons and does not have (the SVG image plugin where
// icons are drawn from SVG, the PNG reader for their pictures); nothing when they can be drawn.
std::optional<QString> missing_icon_component();

}  // namespace vireth
