#!/usr/bin/env python3
"""The desktop entries (build tree and install): valid for desktop-file-validate, running the
program with the desktop's URL list, and, once in a private data folder with its database
updated, registered as the handler of "tessaro:" links (asked through GLib's gio)."""
import configparser
import os
import shutil
import subprocess
import sys
import tempfile


def main(build_entry, install_entry, program):
    for path in (build_entry, install_entry):
        subprocess.run(["desktop-file-validate", path], check=True)
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(path, encoding="utf-8")
        section = entry["Desktop Entry"]
        assert section["MimeType"] == "x-scheme-handler/tessaro;", section["MimeType"]
        assert section["Exec"].endswith("/Tessaro %U"), section["Exec"]
    with open(build_entry, encoding="utf-8") as file:
        assert f"Exec={program} %U\n" in file.read()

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
    main(*sys.argv[1:4])
