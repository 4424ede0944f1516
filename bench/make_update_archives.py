#!/usr/bin/env python3
"""Writes two versions of a client for the update benchmark: OLD.zip and NEW.zip, each with a
main.exe and FILES small files of 4 KiB, CHANGED of which (evenly spread) differ in NEW.zip.

usage: make_update_archives.py OLD.zip NEW.zip [FILES] [CHANGED] [near|far]

"near": the small files follow each other, so the changed ones lie a few KiB apart in the
archive. "far": an unchanged file of 96 KiB follows each changed one, so that no two changed
files lie within 64 KiB of each other and each needs a range of its own. The bytes are random
(so deflate cannot shrink them) and fixed by a seed, so every run measures the same archives.
"""

import random
import sys
import zipfile

SMALL = 4096
PADDING = 96 * 1024


def main():
    old_path, new_path = sys.argv[1], sys.argv[2]
    files = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    changed = int(sys.argv[4]) if len(sys.argv) > 4 else 200
    layout = sys.argv[5] if len(sys.argv) > 5 else "near"
    step = files // changed
    spread = random.Random(20270103)
    entries = [("main.exe", b"MZ the bench game", b"MZ the bench game")]
    for index in range(files):
        old = spread.randbytes(SMALL)
        new = spread.randbytes(SMALL) if index % step == 0 else old
        entries.append(("data%02d/file%05d.bin" % (index % 20, index), old, new))
        if layout == "far" and index % step == 0:
            padding = spread.randbytes(PADDING)
            entries.append(("pad/pad%05d.bin" % index, padding, padding))
    for path, version in ((old_path, 1), (new_path, 2)):
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
            for name, old, new in entries:
                archive.writestr(name, old if version == 1 else new)


if __name__ == "__main__":
    main()
