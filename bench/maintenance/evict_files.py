#!/usr/bin/env python3
"""Evicts the named files from the page cache (posix_fadvise DONTNEED), so that the next read
of them comes from the disk, without dropping the whole machine's cache under the other
programs that share it. The file names come NUL-separated on standard input (find -print0).

usage: find DIR -type f -print0 | evict_files.py
"""

import os
import sys


def main():
    names = sys.stdin.buffer.read().split(b"\0")
    for name in names:
        if not name:
            continue
        descriptor = os.open(name, os.O_RDONLY)
        try:
            os.posix_fadvise(descriptor, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(descriptor)


if __name__ == "__main__":
    main()
