#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets.

usage: make_seed_corpus.py OUTPUT_FOLDER

Creates OUTPUT_FOLDER/extract_zip (archives built by make_zip.py from the same kinds of recipe
the extraction tests use) and OUTPUT_FOLDER/load_config (config.json texts).
"""

import json
import lzma
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import make_zip  # noqa: E402


def one(entry, **recipe):
    return dict(entries=[{"name": "good.txt", "text": "fine"}, entry], **recipe)


def lzma_without_end_marker(content):
    """A ZIP LZMA entry (version, properties size, properties, raw stream) with no end marker."""
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16}]
    raw = lzma.compress(content, format=lzma.FORMAT_RAW, filters=filters)
    properties = lzma._encode_filter_properties(filters[0])
    return (bytes([9, 20, len(properties), 0]) + properties + raw).hex()


ARCHIVES = {
    "empty": {"entries": []},
    "tree": {"entries": [
        {"name": "docs/", "folder": True},
        {"name": "docs/readme.txt", "text": "read me"},
        {"name": "main.exe", "text": "MZ", "method": "deflated"},
    ]},
    "stored": one({"name": "data.bin", "pattern": 600}),
    "deflated": one({"name": "data.bin", "pattern": 600, "method": "deflated"}),
    "bzip2": one({"name": "data.bin", "pattern": 600, "method": "bzip2"}),
    "lzma": one({"name": "data.bin", "pattern": 600, "method": "lzma"}),
    "zip64": one({"name": "data.bin", "pattern": 300, "zip64": True}),
    "zip64_deflated": one({"name": "data.bin", "pattern": 300, "method": "deflated", "zip64": True}),
    "lzma_no_marker": {"entries": [{
        "name": "no-marker.bin", "pattern": 500, "method_id": 14,
        "precompressed_hex": lzma_without_end_marker(bytes(i % 251 for i in range(500))),
    }]},
    "names": {"entries": [
        {"cp437_name": "caf\u00e9 \u00c7a.txt", "text": "cp437"},
        {"name": "\u65e5\u672c/\u00e9t\u00e9.txt", "text": "utf8"},
    ]},
    "hostile_names": {"entries": [
        {"name": name, "text": "x"} for name in
        ["../x1", "..\\..\\x2", "C:\\x3", "\\\\server\\share\\x4", "/abs", "a/../b",
         "con:tent", "a?*.txt", "trail...", "dots/.../x5", "../../../../../../x6",
         "../target-sibling/x7", "./", "a/./b/../../../x8"]
    ] + [{"name": "../", "folder": True}, {"name": "/./../", "folder": True}]},
    "nameless": {"entries": [{"name": "first.txt", "text": "1"}, {"name": "../..", "text": "n"}]},
    "symlink": {"entries": [{"name": "link", "text": "../../../etc/passwd", "symlink": True},
                            {"name": "link/through.txt", "text": "through"}]},
    "file_then_folder": {"entries": [{"name": "a.txt", "text": "a file"},
                                     {"name": "a.txt/b.txt", "text": "below a file"}]},
    "bad_crc": one({"name": "bad.txt", "pattern": 500, "bad_crc": True}),
    "bad_crc_deflated": one({"name": "bad.txt", "pattern": 500, "method": "deflated", "bad_crc": True}),
    "bad_crc_lzma": one({"name": "bad.txt", "pattern": 500, "method": "lzma", "bad_crc": True}),
    "truncated": {"entries": [{"name": "big.bin", "pattern": 2000}], "truncate": 0.5},
    "encrypted": one({"name": "secret.txt", "text": "x", "encrypted": True}),
    "ppmd": one({"name": "ppmd.bin", "text": "x", "method_id": 98}),
    "duplicates": {"entries": [{"name": "same.txt", "text": "1"}, {"name": "same.txt", "text": "2"},
                               {"name": "SAME.txt", "text": "3"}]},
}

CONFIGS = {
    "empty_object": "{}",
    "defaults": json.dumps({
        "require_admin": True, "enable_screen_dim": 0,
        "client_download_url": "https://127.0.0.1/installers/virethclient.zip",
        "directx_zip_url": "", "vcredist_zip_url": None, "directx_folder_name": "directx",
        "vcredist_folder_name": ["v"], "required_arch": "x64",
        "directx_dlls": ["d3dx9_43.dll", "xinput1_3.dll"], "extra": {"nested": [1, 2.5, None]},
    }),
    "array": "[1, 2, 3]",
    "string": "\"text\"",
    "number": "1e400",
    "malformed": "{\"a\": ",
    "bom": "\ufeff{}",
    "latin1": "{\"a\": \"caf\xe9\"}",
    "deep": "[" * 50 + "]" * 50,
    "escapes": "{\"\\u00e9\\ud83d\\ude00\": \"\\u0000\"}",
}


def main():
    out = sys.argv[1]
    zips = os.path.join(out, "extract_zip")
    configs = os.path.join(out, "load_config")
    os.makedirs(zips, exist_ok=True)
    os.makedirs(configs, exist_ok=True)
    for name, recipe in ARCHIVES.items():
        make_zip.build(recipe, os.path.join(zips, name + ".zip"))
    for name, text in CONFIGS.items():
        encoding = "latin-1" if name == "latin1" else "utf-8"
        with open(os.path.join(configs, name + ".json"), "wb") as handle:
            handle.write(text.encode(encoding))


if __name__ == "__main__":
    main()
