#!/usr/bin/env python3
"""Writes the extraction benchmark's archive: FILES deflated files of mixed sizes, TOTAL bytes.

usage: make_bench_archive.py OUTPUT.zip [FILES] [TOTAL]

Sizes follow a log-normal spread (many small files, a few large ones), fixed by a seed so
every run measures the same archive. Each file is part random bytes, part repeated text, so
deflate has both incompressible and compressible data to handle.
"""

import os
import random
import sys
import zipfile


def main():
    output = sys.argv[1]
    files = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    total = int(sys.argv[3]) if len(sys.argv) > 3 else 1 << 30
    spread = random.Random(20261215)
    weights = [spread.lognormvariate(0, 2) for _ in range(files)]
    scale = total / sum(weights)
    sizes = [max(1, int(w * scale)) for w in weights]
    sizes[-1] += total - sum(sizes)
    text = b"".join(b"vireth game data line %06d: textures, sounds and maps\n" % i
                    for i in range(20000))
    noise = os.urandom(8 << 20)
    with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        for index, size in enumerate(sizes):
            with archive.open("data%02d/file%05d.bin" % (index % 50, index), "w",
                              force_zip64=size > (1 << 31)) as stream:
                written = 0
                while written < size:
                    source = noise if (written // len(text)) % 2 == 0 else text
                    start = spread.randrange(0, len(source) // 2)
                    piece = source[start:start + min(size - written, len(source) // 2)]
                    stream.write(piece)
                    written += len(piece)


if __name__ == "__main__":
    main()
