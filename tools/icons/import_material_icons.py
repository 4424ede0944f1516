#!/usr/bin/env python3
"""Copies the installer's twelve icons from the outlined Material Design icons.

Usage: import_material_icons.py PACKAGE_DIR [ASSETS_ICONS_DIR]

PACKAGE_DIR is the unpacked npm package @material-design-icons/svg (the folder holding
outlined/ and LICENSE), for instance after `npm pack @material-design-icons/svg`.

The icon loader recolours an icon by rewriting the exact attribute fill="currentColor", so
every drawn shape gets that attribute; the drawings keep their square 24 x 24 view box.
"""

import pathlib
import re
import shutil
import sys

ICON_NAMES = [
    "check_circle", "error_outline", "warning_amber", "cloud_download", "play_arrow",
    "folder_open", "memory", "build", "bolt", "task_alt", "close", "favorite",
]

SHAPE = re.compile(r"<(path|circle|rect|polygon|ellipse)\b(?![^>]*\bfill=)")
VIEW_BOX = re.compile(r'viewBox="0 0 (\d+(?:\.\d+)?) (\d+(?:\.\d+)?)"')


def convert(source: str) -> str:
    match = VIEW_BOX.search(source)
    if not match or match.group(1) != match.group(2):
        raise ValueError("the drawing's view box is not square")
    drawing = SHAPE.sub(lambda shape: f'<{shape.group(1)} fill="currentColor"', source.strip())
    return '<?xml version="1.0" encoding="UTF-8"?>\n' + drawing + "\n"


def main() -> int:
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    package = pathlib.Path(sys.argv[1])
    target = pathlib.Path(sys.argv[2]) if len(sys.argv) == 3 else (
        pathlib.Path(__file__).resolve().parents[2] / "assets" / "icons")
    target.mkdir(parents=True, exist_ok=True)
    for name in ICON_NAMES:
        source = (package / "outlined" / f"{name}.svg").read_text(encoding="utf-8")
        (target / f"{name}.svg").write_text(convert(source), encoding="utf-8", newline="\n")
    shutil.copyfile(package / "LICENSE", target / "LICENSE")
    print(f"Wrote {len(ICON_NAMES)} icons and LICENSE to {target}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
