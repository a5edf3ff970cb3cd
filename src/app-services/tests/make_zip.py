#!/usr/bin/env python3
"""Writes a zip archive with Python's zipfile, as the store's packers would.

Usage: make_zip.py ARCHIVE SPEC_JSON
SPEC_JSON is a list of entries: {"name": text, "data": text} for a file,
{"name": "dir/"} for a folder, {"name": text, "link": target} for a symbolic link.
"""
import json
import stat
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for entry in json.loads(sys.argv[2]):
        info = zipfile.ZipInfo(entry["name"], date_time=(2024, 1, 2, 3, 4, 6))
        info.create_system = 3
        if "link" in entry:
            info.external_attr = (stat.S_IFLNK | 0o777) << 16
            archive.writestr(info, entry["link"])
        elif entry["name"].endswith("/"):
            info.external_attr = (stat.S_IFDIR | 0o755) << 16 | 0x10
            archive.writestr(info, "")
        else:
            info.external_attr = (stat.S_IFREG | 0o644) << 16
            archive.writestr(info, entry.get("data", ""))
