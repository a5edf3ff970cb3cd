#!/usr/bin/env python3
"""The Debian package, as a packager and a user meet it: cpack builds it from the built tree;
lintian reports no error; its dependencies name packages this Debian has and it recommends the
desktop's opener; dpkg installs it into a scratch root (its own database there) with every file
the program loads; the icon's bitmaps are valid PNGs of their sizes; every program and module
there finds its libraries; the installed program starts from that root (a prefix it was not
built for) on the private PipeWire session, hosts the installed virtual driver, shows no
unresolved image, calls itself by the package's version, adds itself to the login (the
autostart entry, which a build tree's program does not write unasked) and quits cleanly; dpkg removes it and
leaves nothing behind.

Arguments: the build folder's CPackConfig.cmake."""
import glob
import os
import re
import struct
import subprocess
import sys
import tempfile

import program_errors
from desktop_entry_test import check_entry
from program_pipewire_test import environment
from program_virtual_devices_test import ours, start, stop

PRIVATE = "usr/lib/tessaro"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
EXPECTED_FILES = [
    "usr/bin/Tessaro",
    f"{PRIVATE}/lib/libcore-foundation.so",
    f"{PRIVATE}/lib/libdispatch.so",
    f"{PRIVATE}/tessaro-capture-guard",
    f"{PRIVATE}/bundles/TessaroVirtualAudio.driver/Contents/Info.plist",
    f"{PRIVATE}/bundles/TessaroVirtualAudio.driver/Contents/MacOS/TessaroVirtualAudio.so",
    f"{PRIVATE}/plugins/Loopkeep.component/Contents/Info.plist",
    f"{PRIVATE}/plugins/Loopkeep.component/Contents/x86_64-linux/Loopkeep.so",
    f"{PRIVATE}/plugins/vst3-host.so",
    f"{PRIVATE}/plugins/vst3-scan",
    f"{PRIVATE}/plugins/lv2-scan",
    "usr/lib/vst3/Loopkeep.vst3/Contents/x86_64-linux/Loopkeep.so",
    "usr/share/applications/com.norvane.Tessaro.desktop",
    "usr/share/icons/hicolor/scalable/apps/com.norvane.Tessaro.svg",
    "usr/share/doc/tessaro/copyright",
    "usr/share/doc/tessaro/changelog.gz",
    "usr/share/man/man1/Tessaro.1.gz",
] + [f"usr/share/icons/hicolor/{n}x{n}/apps/com.norvane.Tessaro.png" for n in ICON_SIZES]


def run(*argv, **options):
    result = subprocess.run(argv, capture_output=True, text=True, **options)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(argv)}: exit {result.returncode}\n{result.stdout}\n{result.stderr}")
    return result.stdout


def build_package(config, folder):
    run("cpack", "-G", "DEB", "--config", config, "-B", folder, timeout=600)
    packages = glob.glob(os.path.join(folder, "*.deb"))
    assert len(packages) == 1, packages
    return packages[0]


def installed_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status} ${Version}", package],
                            capture_output=True, text=True)
    status, _, version = result.stdout.partition(" ")
    return version if result.returncode == 0 and status == "installed" else None


def satisfied(alternative):
    """'name (op version)' holds for the packages installed here."""
    match = re.fullmatch(r"([a-z0-9.+-]+)(?::any)?(?:\s*\((<<|<=|=|>=|>>)\s*([^)]+)\))?", alternative.strip())
    assert match, alternative
    name, operator, wanted = match.groups()
    version = installed_version(name)
    if version is None:
        return False
    if operator is None:
        return True
    relation = {"<<": "lt", "<=": "le", "=": "eq", ">=": "ge", ">>": "gt"}[operator]
    return subprocess.run(["dpkg", "--compare-versions", version, relation, wanted]).returncode == 0


def check_dependencies(package):
    depends = run("dpkg-deb", "-f", package, "Depends").strip()
    print("Depends:", depends, flush=True)
    names = re.findall(r"(?:^|,\s*)([a-z0-9.+-]+)", depends)
    # From the libraries actually linked (dpkg-shlibdeps), Qt WebEngine's helper process with them.
    for expected in ("libc6", "libqt6widgets6", "libpipewire-0.3-0", "libqt6webenginecore6-bin"):
        assert expected in names, (expected, depends)
    for dependency in depends.split(","):
        assert any(satisfied(a) for a in dependency.split("|")), f"no Debian package here for {dependency}"


def check_recommends(package):
    """The desktop's opener comes with xdg-utils, which a minimal Debian lacks."""
    recommends = run("dpkg-deb", "-f", package, "Recommends").strip()
    print("Recommends:", recommends, flush=True)
    names = [alternative.strip().split()[0] for item in recommends.split(",") for alternative in item.split("|")]
    for expected in ("pipewire", "wireplumber", "xdg-utils"):
        assert expected in names, (expected, recommends)


def check_version(package, home):
    """The installed program calls itself by the package's version: its log banner's VERSION
    line reads "<major.minor.patch> (<build>)"."""
    version = run("dpkg-deb", "-f", package, "Version").strip()
    with open(os.path.join(home, "state/Tessaro/logs/Tessaro0.log"), encoding="utf-8", errors="replace") as file:
        match = re.search(r"^\s*VERSION\s+(\S+) \((\S+)\)\s*$", file.read(), re.M)
    assert match, "no VERSION line in the log banner"
    assert f"{match.group(1)}.{match.group(2)}" == version, (match.groups(), version)


def check_login_item(root, home):
    """Installed, the program opens at login until the user says otherwise: its first start wrote
    the autostart entry for the installed program (started hidden)."""
    entry = os.path.join(home, "config", "autostart", "com.norvane.Tessaro.desktop")
    with open(entry, encoding="utf-8") as file:
        text = file.read()
    program = os.path.join(root, "usr/bin/Tessaro")
    assert f'Exec="{program}" --run-in-background\n' in text, text
    assert os.stat(entry).st_mode & 0o777 == 0o644, oct(os.stat(entry).st_mode)


def check_lintian(package):
    result = subprocess.run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", package],
                            capture_output=True, text=True, timeout=600)
    print(result.stdout + result.stderr, flush=True)
    assert result.returncode == 0, "lintian reports errors"
    assert not re.search(r"^E: ", result.stdout, re.M), "lintian reports errors"


def dpkg(root, *arguments):
    # A database of its own in the scratch root: the dependencies are this system's, not the root's.
    return run("dpkg", f"--root={root}", "--force-not-root", "--force-depends", f"--log={os.devnull}", *arguments)


def new_root(root):
    for folder in ("var/lib/dpkg/info", "var/lib/dpkg/updates"):
        os.makedirs(os.path.join(root, folder))
    for name in ("status", "available"):
        open(os.path.join(root, "var/lib/dpkg", name), "w").close()


def elf_files(root):
    for folder, _, files in os.walk(os.path.join(root, "usr")):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as file:
                if file.read(4) == b"\x7fELF":
                    yield path


def check_icons(root):
    """Each bitmap of the hicolor theme is a valid PNG (pngcheck) of its folder's size."""
    for size in ICON_SIZES:
        path = os.path.join(root, f"usr/share/icons/hicolor/{size}x{size}/apps/com.norvane.Tessaro.png")
        run("pngcheck", "-q", path)
        with open(path, "rb") as file:
            header = file.read(24)
        assert struct.unpack(">II", header[16:24]) == (size, size), path


def check_libraries_found(root):
    files = list(elf_files(root))
    assert len(files) >= 7, files
    for path in files:
        text = run("ldd", path)
        assert "not found" not in text, f"{path}:\n{text}"
        # Our shared stand-ins come from the package itself, never from the build tree.
        for line in text.splitlines():
            if "libcore-foundation" in line or "libdispatch" in line:
                assert os.path.join(root, PRIVATE, "lib") in os.path.realpath(line.split("=>")[1].split("(")[0].strip()), line


def check_program(root, home):
    program = os.path.join(root, "usr/bin/Tessaro")
    env = environment(home)
    process, _ = start(program, env)
    try:
        # The installed driver bundle is hosted: its devices are PipeWire nodes.
        assert sorted(ours()) == ["NorvaneTessaroMicrophoneFXIn", "NorvaneTessaroStreamIn"], ours()
    finally:
        stop(process)
    errors = program_errors.text_of_all()
    assert "unable to resolve resource URI" not in errors, errors
    assert "not hosted" not in errors, errors


def main(config):
    with tempfile.TemporaryDirectory(prefix="tessaro-package-") as scratch:
        package = build_package(config, os.path.join(scratch, "package"))
        print(f"package: {os.path.basename(package)}, {os.path.getsize(package) // 1024} KiB", flush=True)
        check_dependencies(package)
        check_recommends(package)
        check_lintian(package)

        root = os.path.join(scratch, "root")
        new_root(root)
        dpkg(root, "--install", package)
        for path in EXPECTED_FILES:
            assert os.path.isfile(os.path.join(root, path)), f"{path} not installed"
        check_entry(os.path.join(root, "usr/share/applications/com.norvane.Tessaro.desktop"), "/usr/bin/Tessaro")
        check_icons(root)
        check_libraries_found(root)
        home = os.path.join(scratch, "home")
        os.makedirs(home)
        check_program(root, home)
        check_version(package, home)
        check_login_item(root, home)

        dpkg(root, "--purge", "tessaro")
        left = [os.path.join(folder, name) for folder, _, names in os.walk(os.path.join(root, "usr")) for name in names]
        assert not left, f"left after removal: {left}"
        with open(os.path.join(root, "var/lib/dpkg/status"), encoding="utf-8") as file:
            assert "Package: tessaro\n" not in file.read()
    print("package: ok")


if __name__ == "__main__":
    program_errors.run(main, *sys.argv[1:2])
