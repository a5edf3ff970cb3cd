#!/usr/bin/env python3
"""The plug-ins' own editors in the program's effect editor window, on a plain X desktop (Xvfb with
openbox, the simulated devices, private folders), judged on the X server's frame buffer.

One table of installed effects in the microphone channel's chain, each opened from the effects
popover (the row's pencil). An effect with an editor of its own (ZamEQ2 as LV2 and as VST3) shows
the plug-in's pixels, not the generic view (far more colours than the generic view of an effect
without one, the table's last row, shows), in a window of the plug-in's size, drawn by windows of
another X client whose connection is not the program's (the effect's host); a drag on one of its
knobs changes the effect's saved state within 2.5 s; closing the window closes the editor in the
host (its X windows are gone, and the host closes the UI's X connection). Screenshots go to
build/screenshots."""
import base64
import json
import os
import plistlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import program_desktop_test as desk
import program_start_test as base
from program_pipewire_test import wait_until

PROGRAM = sys.argv[1]
FOUND = re.compile(r'did find plugin "([^"]+)" \((/audiounit/aufx/.+)\) from category')
# Name as the scan finds it, bundle, its format, the size of its own editor (None: it has none, the
# generic view shows), the knob dragged up (from the editor's top left corner: the low shelf's gain)
# and the LV2 port it sets (found in the saved state; the VST3 state is the plug-in's own blob).
EFFECTS = [
    ("ZamEQ2", "ZamEQ2.lv2", "lv2", (633, 225), ((111, 72), "boostl")),
    ("ZamEQ2", "ZamEQ2.vst3", "vst3", (633, 225), ((111, 72), None)),
    ("DJ EQ (mono)", "dj_eq-swh.lv2", "lv2", None, (None, None)),
]
# The generic view shows a plug-in's values as rows of Qt widgets; an editor of its own paints
# gradients and images: this many times the colours at least.
OWN_COLOURS = 4


def configuration_path(home):
    return os.path.join(home, "data", "Norvane", "Tessaro", "MixerConfiguration.json")


def settings(home, config_id):
    with open(configuration_path(home), encoding="utf-8") as file:
        channel = json.load(file)["configuration"]["inputs"][0]
    return next(e for e in channel["filterConfigurations"] if e["filterConfigID"] == config_id).get("filterSettings")


def port_value(state, symbol):
    """An LV2 port's value in an effect's saved state (None without one)."""
    if not state:
        return None
    text = plistlib.loads(base64.b64decode(state)).get("jucePluginState", b"")
    match = re.search(rb'lv2:symbol "' + symbol.encode() + rb'" ;\s*pset:value ([-0-9.e+]+)', text)
    return float(match.group(1)) if match else None


def describe(env, home, wanted):
    """A start that describes the plug-ins in the folders, until the log names the wanted ones
    ((name, identifiers known before) each): their new identifiers, one each."""
    process = subprocess.Popen([PROGRAM, "--simulated", "--run-in-background"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)

    def new():
        found = set(FOUND.findall(desk.log_text(home)))
        ids = [{i for n, i in found if n == name} - known for name, known in wanted]
        return ids if all(ids) else None
    ids = wait_until("the plug-ins described", new, 90)
    process.send_signal(signal.SIGTERM)
    assert process.wait(timeout=60) == 0, process.stderr.read()
    assert all(len(i) == 1 for i in ids), ids
    return [i.pop() for i in ids]


def colours(desktop, box):
    width, height, rows = desktop.screen()
    x, y, w, h = box
    return len({row[i:i + 3] for row in rows[max(y, 0):min(y + h, height)]
                for i in range(max(x, 0) * 3, min(x + w, width) * 3, 3)})


def editor_window(desktop, title):
    """The effect editor's window (its title ends with the effect's name)."""
    tree = desktop.tool("xwininfo", "-root", "-tree")
    for name in re.findall(rf'^\s+0x[0-9a-f]+ "([^"]* - {re.escape(title)})": \("Tessaro"', tree, re.M):
        found = desktop.windows(name)
        if found:
            return next(iter(found.items()))
    return None


def popover_open(desktop, main):
    """The effects popover: the program's one other window, not an editor."""
    others = {w: g for w, g in desktop.windows().items() if w != main}
    return next(iter(others.items()), None) if len(others) == 1 else None


def client_windows(desktop, window):
    """The windows below the window that another X client made (the effect host's): the ids whose
    client part (the bits above the server's resource mask) is not the window's own."""
    mask = ~0x1FFFFF
    owner = int(window, 16) & mask
    tree = desktop.tool("xwininfo", "-tree", "-id", window)
    return {w for w in re.findall(r"^\s+(0x[0-9a-f]+) ", tree, re.M) if int(w, 16) & mask != owner}


def existing(desktop, ids):
    tree = desktop.tool("xwininfo", "-root", "-tree")
    return {w for w in ids if re.search(rf"^\s+{w} ", tree, re.M)}


def x_connections(desktop):
    """The X server's clients: process id -> its connections to the server (ss -xp: the server's
    sockets on its X11-unix address, their peers and whose they are)."""
    display = desktop.display.lstrip(":").split(".")[0]
    lines = subprocess.run(["ss", "-xpn"], capture_output=True, text=True, check=True).stdout.splitlines()
    peers, owners = set(), {}
    for line in lines:
        fields = line.split()
        if len(fields) < 8:
            continue
        address, inode, peer = fields[4], fields[5], fields[7]
        pid = re.search(r"pid=(\d+)", line)
        if address.endswith(f"/tmp/.X11-unix/X{display}"):
            peers.add(peer)
        elif pid:
            owners[inode] = int(pid.group(1))
    counts = {}
    for inode, pid in owners.items():
        if inode in peers:
            counts[pid] = counts.get(pid, 0) + 1
    return counts


def drag(desktop, x, y):
    desktop.tool("xdotool", "mousemove", str(x), str(y), "mousedown", "1")
    for step in range(1, 9):
        desktop.tool("xdotool", "mousemove", str(x), str(y - 6 * step))
        time.sleep(0.05)
    desktop.tool("xdotool", "mouseup", "1")


def main():
    scratch = tempfile.mkdtemp(prefix="tessaro-editors-")
    desktop = desk.Desktop(scratch)
    process = None
    try:
        home = os.path.join(scratch, "home")
        env = desk.program_env(desktop, home)
        folders = {kind: os.path.join(scratch, kind) for kind in ("lv2", "vst3")}
        env.update(LV2_PATH=folders["lv2"], VST3_PATH=folders["vst3"])
        # The scan names no format: the LV2 bundles are described first, the VST3 one at a
        # second start, whose new identifier is the VST3 plug-in's.
        identifiers = {}
        for kind in ("lv2", "vst3"):
            os.makedirs(folders[kind])
            rows = [row for row, effect in enumerate(EFFECTS) if effect[2] == kind]
            for row in rows:
                os.symlink(os.path.join("/usr/lib", kind, EFFECTS[row][1]), os.path.join(folders[kind], EFFECTS[row][1]))
            found = describe(env, home, [(EFFECTS[row][0], set(identifiers.values())) for row in rows])
            identifiers.update(zip(rows, found))
        order = [identifiers[row] for row in range(len(EFFECTS))]
        with open(configuration_path(home), encoding="utf-8") as file:
            configuration = json.load(file)
        channel = configuration["configuration"]["inputs"][0]
        channel["filterConfigurations"] = [
            {"filterConfigID": f"editor-{row}", "pluginID": identifier, "pluginOriginalName": name,
             "pluginDisplayName": f"{name} {kind.upper()}", "pluginCategory": "", "pluginVendor": "", "pluginURL": "",
             "activeMixerIDs": base.MIXES, "filterSettings": ""}
            for row, ((name, _, kind, _, _), identifier) in enumerate(zip(EFFECTS, order))]
        with open(configuration_path(home), "w", encoding="utf-8") as file:
            json.dump(configuration, file)
        print("effects:", [(e["pluginDisplayName"], e["pluginID"]) for e in channel["filterConfigurations"]], flush=True)

        process = subprocess.Popen([PROGRAM, "--simulated"], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        main, (x, y, _, _) = wait_until("the main window", lambda: desk.main_window(desktop), 90)
        time.sleep(3)  # the effects made in their hosts
        seen = {}  # row -> the colours its editor shows
        for row, (name, _, kind, size, (knob, symbol)) in enumerate(EFFECTS):
            title = f"{name} {kind.upper()}"
            config_id = f"editor-{row}"
            if not popover_open(desktop, main):
                desk.click(desktop, x + 90, y + 312)
            _, (px, py, _, _) = wait_until("the effects popover", lambda: popover_open(desktop, main))
            time.sleep(0.5)
            desktop.tool("xdotool", "mousemove", str(px + 134), str(py + 213 + 29 * row))  # the row shows its buttons
            time.sleep(0.5)
            connected = x_connections(desktop)
            desk.click(desktop, px + 351, py + 213 + 29 * row)  # the row's pencil
            wait_until(f"the editor of {title}", lambda: editor_window(desktop, title), 30)
            time.sleep(2)  # the window at its view's size, the view painted
            editor, box = editor_window(desktop, title)
            shot = f"editors-{kind}-{name.split()[0].lower()}"
            desktop.judge(shot, box)
            hosted = client_windows(desktop, editor)
            # The plug-in's UI talks to the X server on a connection of its own, from its host.
            now = x_connections(desktop)
            hosts = {pid for pid, count in now.items() if count > connected.get(pid, 0)}
            seen[row] = colours(desktop, box)
            print(f"{title}: {box[2]}x{box[3]}, {seen[row]} colours, windows {sorted(hosted)} of other X clients, "
                  f"new X connections of {sorted(hosts)}", flush=True)
            if size is None:
                assert not hosted and not hosts, f"{title}: the generic view holds other clients' windows {hosted}"
            else:
                assert hosted, f"{title}: no window of the effect's host in the editor window"
                assert hosts and process.pid not in hosts, f"{title}: the UI's X connection is the program's {hosts}"
                assert box[2:] == size, f"{title}: the window is {box[2:]}, the plug-in's view {size}"
                # A drag on one of its knobs: the effect's state in the saved file changes.
                before = settings(home, config_id)
                time.sleep(1)
                assert settings(home, config_id) == before, f"{title}: its state changes untouched"
                drag(desktop, box[0] + knob[0], box[1] + knob[1])
                wait_until(f"the state of {title} saved after the drag",
                           lambda: settings(home, config_id) != before, 2.5)
                desktop.judge(shot + "-dragged", box)
                if symbol:
                    value = port_value(settings(home, config_id), symbol)
                    assert value is not None and value > 1, f"{title}: {symbol} is {value} after the drag up"
            desk.key(desktop, editor, "alt+F4")
            wait_until("the editor to close", lambda: editor_window(desktop, title) is None)
            # The editor closed in its host: none of its windows stays, and the UI's X connection is
            # closed (the VST3 hosting keeps the one it opened first for the process's life).
            wait_until(f"the host's windows of {title} to go", lambda: not existing(desktop, hosted), 10)
            wait_until(f"the host of {title} to close the UI's X connection", lambda: all(
                x_connections(desktop).get(pid, 0) < now[pid] for pid in hosts), 10)
        time.sleep(0.5)
        desktop.judge("editors-main-window", (x, y, 800, 500))  # the program goes on
        generic = min(seen[row] for row, effect in enumerate(EFFECTS) if effect[3] is None)
        for row, (name, _, kind, size, _) in enumerate(EFFECTS):
            if size is not None:
                assert seen[row] >= OWN_COLOURS * generic, \
                    f"{name} {kind}: {seen[row]} colours, the generic view {generic}: not the plug-in's own pixels"
        desk.key(desktop, main, "ctrl+q")
        box, (bx, by, bw, bh) = wait_until("the quit question", lambda: desk.question(desktop, main))
        desk.click(desktop, bx + bw - 51, by + bh - 23)  # "Quit"
        assert process.wait(timeout=60) == 0
        print("editors: ok", flush=True)
    finally:
        if process and process.poll() is None:
            process.kill()
            process.wait()
        desktop.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
