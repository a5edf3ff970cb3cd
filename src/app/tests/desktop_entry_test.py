#!/usr/bin/env python3
"""The build tree's desktop entry (the package test judges the installed one with check_entry):
valid for desktop-file-validate, running the program with the desktop's URL list, with the
application icon, and, once in a private data folder with its database updated, registered as
the handler of "tessaro:" links (asked through GLib's gio)."""
import configparser
import os
import shutil
import subprocess
import sys
import tempfile


def check_entry(path, program):
    """desktop-file-validate finds no fault; the entry runs the program with the URL list."""
    subprocess.run(["desktop-file-validate", path], check=True)
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    section = entry["Desktop Entry"]
    assert section["MimeType"] == "x-scheme-handler/tessaro;", section["MimeType"]
    assert section["Exec"] == f"{program} %U", section["Exec"]
    assert section["Icon"] == "com.norvane.Tessaro", section.get("Icon")


def main(build_entry, program):
    check_entry(build_entry, program)

    with tempfile.TemporaryDirectory(prefix="tessaro-desktop-") as home:
        applications = os.path.join(home, "data", "applications")
        os.makedirs(applications)
        shutil.copy(build_entry, applications)
        subprocess.run(["update-desktop-database", applications], check=True)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_DIRS=os.path.join(home, "none"))
        result = subprocess.run(["gio", "mime", "x-scheme-handler/tessaro"], env=env, capture_output=True,
                                text=True, check=True)
        print(result.stdout, flush=True)
        assert "com.norvane.Tessaro.desktop" in result.stdout, result.stdout
    print("desktop entry: ok")


if __name__ == "__main__":
    main(*sys.argv[1:3])
