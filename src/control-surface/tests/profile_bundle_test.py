#!/usr/bin/python3
"""The control-surface profile bundle, judged with zipfile, json, unzip -t and zipinfo."""
import json
import os
import stat
import subprocess
import sys
import tempfile
import uuid
import zipfile

HOST = sys.argv[1]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


ALPHABET = "0123456789abcdefghijklmnopqrstvw"


def folder_name(text):
    """The page-folder name, written independently: RFC 4648 bit order, own alphabet, 'z'."""
    data = uuid.UUID(text).bytes
    bits = "".join(format(b, "08b") for b in data)
    bits += "0" * (-len(bits) % 5)
    return ("".join(ALPHABET[int(bits[i:i + 5], 2)] for i in range(0, len(bits), 5)) + "z").upper()


def run(args, env=None):
    """Runs the host; returns (lines, process) with the host still waiting on stdin."""
    process = subprocess.Popen([HOST] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
    lines = [process.stdout.readline().strip() for _ in range(len(args) // 2)]
    return lines, process


def finish(process):
    process.stdin.close()
    process.wait(timeout=60)


def read_bundle(path):
    check(subprocess.run(["unzip", "-tq", path], capture_output=True).returncode == 0, "unzip -t accepts " + path)
    check(subprocess.run(["zipinfo", path], capture_output=True).returncode == 0, "zipinfo accepts " + path)
    with zipfile.ZipFile(path) as archive:
        check(archive.testzip() is None, "zipfile CRCs")
        infos = archive.infolist()
        names = [info.filename for info in infos]
        for info in infos:
            if info.is_dir():
                check(info.filename.endswith("/"), "folder entry ends in /")
            else:
                check(info.compress_type == zipfile.ZIP_DEFLATED, "deflated: " + info.filename)
        files = {name: archive.read(name) for name in names if not name.endswith("/")}
    roots = {name.split("/")[0] for name in names}
    check(len(roots) == 1, "one profile folder: %s" % roots)
    root = roots.pop()
    check(root.endswith(".plProfile") and root[:36] == root[:36].upper(), "profile folder name " + root)
    manifests = {}
    for name, data in files.items():
        if name.endswith(".json"):
            text = data.decode("utf-8")
            value = json.loads(text)
            canonical = json.dumps(value, separators=(",", ":"), sort_keys=True, ensure_ascii=False)
            check(text == canonical, "compact and sorted: " + name)
            manifests[name] = value
        else:
            check(name.endswith(".svg") and b"\n" not in data and data.startswith(b"<svg"), "icon " + name)
    return root, names, manifests, files


def main():
    # One export of each layout and an empty profile, in one program run.
    lines, process = run(["PL", "4", "XL", "4", "DIAL", "2", "MINI", "3", "EMPTY", "0"])
    try:
        check(all(line.startswith("PATH ") for line in lines), "every export gives a path: %s" % lines)
        # Each export replaced the previous one's private folder.
        for line in lines[:-1]:
            check(not os.path.exists(os.path.dirname(line[5:])), "earlier export removed: " + line)
        empty_path = lines[-1][5:]
        folder = os.path.dirname(empty_path)
        check(os.path.basename(empty_path) == "Tessaro.padlumeProfile", "zip name")
        check(stat.S_IMODE(os.stat(folder).st_mode) == 0o700, "private folder is 0700")
        root, names, manifests, _ = read_bundle(empty_path)
        check(sorted(names) == sorted([root + "/", root + "/manifest.json", root + "/Profiles/"]),
              "empty profile entries: %s" % names)
        check(manifests[root + "/manifest.json"] == {"Device": {"Model": "", "UUID": ""}, "Name": "Tessaro",
                                                    "Pages": {"Current": "", "Pages": []}, "Version": "2.0"},
              "empty profile manifest")
    finally:
        finish(process)
    check(not os.path.exists(folder), "the last export's folder goes with the program")

    # The 15-key layout with four inputs: five pages, icons on the four input pages.
    lines, process = run(["PL", "4"])
    try:
        path = lines[0][5:]
        root, names, manifests, files = read_bundle(path)
        profile = manifests[root + "/manifest.json"]
        pages = profile["Pages"]["Pages"]
        check(len(pages) == 5 and profile["Pages"]["Current"] == pages[0], "five pages, the first current")
        for index, page in enumerate(pages):
            name = folder_name(page)
            check(len(name) == 27 and name.endswith("Z") and not set(name[:-1]) & set("UXYZ"), "folder " + name)
            prefix = root + "/Profiles/" + name + "/"
            check(prefix in names, "page folder entry " + prefix)
            manifest = manifests.get(prefix + "manifest.json")
            check(manifest is not None, "page manifest " + prefix)
            icons = sorted(n[len(prefix) + 7:] for n in files if n.startswith(prefix + "Images/"))
            if index < 4:
                expected = sorted(["68LIRPP7T91KHA9QMELH54368GZ.svg",
                                   "KQV9QC3MCT3W15W6218G2DDW0CZ.svg" if index < 2 else "TSO7MT7O2H7HB24CT6J95BCPT0Z.svg"])
                check(icons == expected, "icons of page %d: %s" % (index + 1, icons))
                for action in manifest["Controllers"][0]["Actions"].values():
                    image = action.get("States", [{}])[0].get("Image", "")
                    check(not image or (prefix + image) in files, "image resolves: " + image)
            else:
                check(icons == [] and prefix + "Images/" not in names, "outputs page has no icons")
        first = manifests[root + "/Profiles/" + folder_name(pages[0]) + "/manifest.json"]
        check(first["Controllers"][0]["Actions"]["1,0"]["Settings"]["name"] == "Mikrofon \u00fc \"1\"",
              "UTF-8 display name")
        ids = [a["ActionID"] for m in manifests.values() if "Controllers" in m
               for a in m["Controllers"][0].get("Actions", {}).values()]
        check(len(ids) == len(set(ids)), "every placed action has its own id")
    finally:
        finish(process)

    # The fixed shared path of old is never used: a link planted there stays as it was.
    with tempfile.TemporaryDirectory() as temporary:
        target = os.path.join(temporary, "elsewhere")
        os.mkdir(target)
        with open(os.path.join(target, "keep.txt"), "w") as keep:
            keep.write("keep")
        os.symlink(target, os.path.join(temporary, "NorvaneProfiles"))
        env = dict(os.environ, TMPDIR=temporary)
        lines, process = run(["MINI", "1", "XL", "1"], env)
        try:
            check(all(line.startswith("PATH " + temporary) for line in lines), "exports under TMPDIR: %s" % lines)
            check(os.path.islink(os.path.join(temporary, "NorvaneProfiles")), "link left in place")
            check(os.listdir(target) == ["keep.txt"], "link target untouched")
            read_bundle(lines[1][5:])
        finally:
            finish(process)

        # An unusable temporary folder fails the export with an error, not a path.
        blocker = os.path.join(temporary, "file")
        open(blocker, "w").close()
        lines, process = run(["PL", "1"], dict(os.environ, TMPDIR=blocker))
        finish(process)
        check(lines[0].startswith("ERROR "), "export fails: %s" % lines)
        # A read-only temporary folder: as root the folder's mode binds nobody, so the host
        # then runs as the unprivileged user.
        readonly = os.path.join(temporary, "readonly")
        os.mkdir(readonly)
        os.chmod(readonly, 0o555)
        os.chmod(temporary, 0o755)
        prefix = [] if os.geteuid() != 0 else ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        process = subprocess.Popen(prefix + [HOST, "PL", "1"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   text=True, env=dict(os.environ, TMPDIR=readonly))
        line = process.stdout.readline().strip()
        finish(process)
        check(line.startswith("ERROR "), "read-only folder fails: %s" % line)
        check(os.listdir(readonly) == [], "nothing left in the read-only folder")

    print("profile bundle: %s" % ("ok" if not failures else "%d failures" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
