#!/usr/bin/env python3
"""The plug-ins' own editors in the program's effect editor window, on a plain X desktop (Xvfb with
openbox, the simulated devices, private folders), judged on the X server's frame buffer.

One table of installed effects in the microphone channel's chain, each opened from the effects
popover (the row's pencil). An effect with an editor of its own (ZamEQ2 as LV2 and as VST3) shows
the plug-in's pixels, not the generic view (far more colours than the generic view of an effect
without one, the table's last row, shows), in a window of the plug-in's size, drawn by windows of
another X client whose connection is not the program's (the effect's host); a drag on one of its
knobs changes the effect's saved state within 2.5 s; closing the window closes the editor in the
host (its X windows are gone, and the host closes the UI's X connection). An effect whose only UI
is a Gtk one (Calf Mono Compressor) shows the generic view.

The tests' own "Fault On Demand" and "Fault On Demand B" (-6 dB each, an X11 UI of plain bands of
colour) end the chain: once its editor shows, the one's UI crashes and the other's hangs (its
host's main thread stuck). Each time the program and its windows keep answering: while the UI hangs
the main window brings up the quit question before the hang is handled; the effect is handled as a
fault of its own (the log names its editor, the list of bypassed effects marks the crash as one
while loading and the hang as a hang, the user's notice comes up), the editor window shows the
generic view once the host is gone, the chain plays on in a new host, and what the microphone's mix
plays (recorded from the simulated output) goes on, 6 dB louder: that effect bypassed.
Screenshots go to build/screenshots.

Usage: program_plugin_editors_test.py <Tessaro> <folder of the fault-on-demand LV2 bundle>"""
import base64
import collections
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

PROGRAM, FAULTS = sys.argv[1:3]
FOUND = re.compile(r'did find plugin "([^"]+)" \((/audiounit/aufx/.+)\) from category')
# name: as the scan finds it; bundle: its folder; size: of its own editor (None: it has none, the
# generic view shows); knob: one dragged up (from the editor's top left corner: the low shelf's
# gain) and symbol: the LV2 port it sets (found in the saved state; the VST3 state is the plug-in's
# own blob); fault: the word that makes its UI fail once it shows (the fixture's), None for none.
Effect = collections.namedtuple("Effect", "name bundle kind size knob symbol fault")
FAULT_BUNDLE = os.path.join(FAULTS, "fault-on-demand.lv2")
EFFECTS = [
    Effect("ZamEQ2", "/usr/lib/lv2/ZamEQ2.lv2", "lv2", (633, 225), (111, 72), "boostl", None),
    Effect("ZamEQ2", "/usr/lib/vst3/ZamEQ2.vst3", "vst3", (633, 225), (111, 72), None, None),
    Effect("DJ EQ (mono)", "/usr/lib/lv2/dj_eq-swh.lv2", "lv2", None, None, None, None),
    Effect("Calf Mono Compressor", "/usr/lib/lv2/calf.lv2", "lv2", None, None, None, None),
    Effect("Fault On Demand", FAULT_BUNDLE, "lv2", (320, 160), None, None, "crash-ui-idle"),
    Effect("Fault On Demand B", FAULT_BUNDLE, "lv2", (320, 160), None, None, "b:block-ui-idle"),
]
# By the fault's kind: the log's line for an effect's fault inside its editor, and what the UI does.
FAULT_LINE = {"crash": "ended while inside its editor", "block": "has not returned from its editor"}
FAULT_VERBS = {"crash": ("crashes", "crashed"), "block": ("hangs", "hung")}
# The kind the effect is marked with in the list of bypassed effects: a crash inside the editor as
# one while loading (not rendering), a hang as a hang.
FAULT_MARK = {"crash": "loading", "block": "hang"}
NOTICE = re.compile(r'notice "Audio Effect Stopped Responding" shown: ([^\n]*)')
MICROPHONE_MIX = "com.norvane.mix.microphoneFX"
VOICE_HZ = 1000  # the simulated microphone's tone
STEP_DB = 6.0  # a fixture effect's gain, the step its bypass makes
STEP_TOLERANCE = 2.0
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


# The effects popover's list: its first row's middle, the rows' pitch, how many show at once, and
# the rows' pencil (left of the list's scroll bar), from the popover's top left corner.
FIRST_ROW_Y, ROW_PITCH, ROWS_SHOWN, PENCIL_X = 213, 29, 5, 340


def show_row(desktop, px, py, row):
    """Scrolls the popover's list to its top, or to its end for a row below those it shows at
    first; the row's middle on the screen."""
    end = row >= ROWS_SHOWN
    desktop.tool("xdotool", "mousemove", str(px + 134), str(py + FIRST_ROW_Y + ROW_PITCH),
                 "click", "--repeat", "12", "--delay", "20", "5" if end else "4")
    time.sleep(0.3)
    return py + FIRST_ROW_Y + ROW_PITCH * (row - (len(EFFECTS) - ROWS_SHOWN if end else 0))


def band_colours(b):
    """The fixture UI's bands (FaultOnDemandUI.c), as RGB bytes."""
    levels = [255 * (i + 1) // 16 for i in range(16)]
    return {bytes((0, level, 0x40)) if b else bytes((level, 0x40, 0)) for level in levels}


def shown_colours(desktop, box):
    width, height, rows = desktop.screen()
    x, y, w, h = box
    return {row[i:i + 3] for row in rows[max(y, 0):min(y + h, height)]
            for i in range(max(x, 0) * 3, min(x + w, width) * 3, 3)}


def effect_hosts(program):
    """The program's effect hosts: its children of that name."""
    hosts = set()
    for name in os.listdir("/proc"):
        try:
            with open(f"/proc/{name}/stat", encoding="utf-8", errors="replace") as file:
                stat = file.read()
        except OSError:
            continue
        command, fields = stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2:].split()
        if fields[1] == str(program) and command.startswith("tessaro-effect") and fields[0] != "Z":
            hosts.add(int(name))
    return hosts


def voice_db(capture, uid, after):
    """The microphone's tone in the last window the simulated output recorded, once one newer than
    the time after (None before)."""
    path = os.path.join(capture, uid + ".wav")
    try:
        if os.stat(path).st_mtime <= after:
            return None
        channels, rate = base.read_wav(path)
    except (OSError, AssertionError):
        return None
    return base.tone_db(channels[0], VOICE_HZ, rate) if channels and len(channels[0]) >= rate // 2 else None


def heard(capture, uid, condition, limit):
    """Fresh recordings of the output until one's level meets the condition; the last level."""
    deadline, level = time.monotonic() + limit, None
    while time.monotonic() < deadline:
        since = time.time()
        level = wait_until("a new recording of the output", lambda: voice_db(capture, uid, since), 10)
        if condition(level):
            break
    return level


def program_windows(desktop):
    """The program's viewable top-level windows, whatever their titles: id -> geometry."""
    tree = desktop.tool("xwininfo", "-root", "-tree")
    found = {}
    for window in re.findall(r'^\s+(0x[0-9a-f]+) "[^"\n]*": \("Tessaro" "Tessaro"\)', tree, re.M):
        text = desktop.tool("xwininfo", "-id", window, check=False)
        values = [re.search(rf"{field}:\s+(-?\d+)", text) for field in
                  ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
        if "IsViewable" in text and all(values):
            found[window] = tuple(int(value.group(1)) for value in values)
    return found


def new_window(desktop, before):
    """The one window of the program that came since before (None while there is none)."""
    new = {w: g for w, g in program_windows(desktop).items() if w not in before}
    return next(iter(new.items())) if len(new) == 1 else None


def answers_quit_question(desktop, main, name):
    """The main window's Quit shortcut brings the question up (Escape cancels it): seconds taken."""
    before = program_windows(desktop)
    began = time.monotonic()
    desk.key(desktop, main, "ctrl+q")
    box, geometry = wait_until(f"the quit question ({name})", lambda: new_window(desktop, before), 30)
    took = time.monotonic() - began
    desktop.judge(f"editors-{name}-quit-question", geometry)
    desk.key(desktop, box, "Escape")
    wait_until("the question to close", lambda: box not in program_windows(desktop))
    return took


def check_fault(desktop, process, home, capture, uid, main, editor, effect, fault_file, hosts):
    """The effect's UI fails in its host: the program answers, the effect is handled as a fault of
    its own, the editor window falls back to the generic view, the chain plays on without it."""
    kind = effect.fault.split(":")[-1].split("-")[0]
    shot = "editors-" + effect.name.lower().replace(" ", "-") + "-" + kind
    entered = fault_file + ".entered-" + effect.fault.split(":")[-1]
    handled = re.compile(rf'the effect "[^"\n]*{re.escape(effect.name)}" \([^)\n]*\) {FAULT_LINE[kind]}')
    hosted = desk.client_windows(desktop, editor)
    notices = len([n for n in NOTICE.findall(desk.log_text(home)) if effect.name in n])
    before = heard(capture, uid, lambda level: level > -60, 20)
    print(f"{effect.name}: the microphone's mix at {before:.2f} dB before its UI {FAULT_VERBS[kind][0]}", flush=True)
    windows = program_windows(desktop)
    with open(fault_file, "w", encoding="utf-8") as file:
        file.write(effect.fault + "\n")
    wait_until(f"the UI of {effect.name} to fail ({kind})", lambda: os.path.exists(entered), 10)
    if kind == "block":
        # The host's main thread is stuck in the UI's code: the program does not wait for it.
        took = answers_quit_question(desktop, main, shot[len("editors-"):] + "-hung")
        print(f"{effect.name}: the quit question came {took:.2f} s after the UI hung", flush=True)
        # Answered while the host was still stuck (its hang is handled once the call lasted 5 s).
        assert not handled.search(desk.log_text(home)), \
            f"{effect.name}: the window answered only once the hang was handled ({took:.2f} s)"
    wait_until(f"the fault of {effect.name} handled", lambda: handled.search(desk.log_text(home)), 30)
    assert process.poll() is None, f"the program ended ({process.returncode}) with the UI of {effect.name}"
    with open(os.path.join(home, "state", "Tessaro", "effects", "bypassed-effects"), encoding="utf-8") as file:
        # kind, told, key, "Maker: Name" a line
        marks = {fields[-1].split(": ", 1)[-1]: fields[0] for fields in
                 (line.split("\t") for line in file.read().splitlines())}
    assert marks.get(effect.name) == FAULT_MARK[kind], f"{effect.name}: marked {marks}, not {FAULT_MARK[kind]}"
    # The user told: the notice names the effect and comes up over the main window.
    wait_until(f"the notice of {effect.name}", lambda: len(
        [n for n in NOTICE.findall(desk.log_text(home)) if effect.name in n]) > notices, 15)
    notice, geometry = wait_until("the notice's window", lambda: new_window(desktop, windows), 15)
    desktop.judge(shot + "-notice", geometry)
    desk.key(desktop, notice, "Escape")  # keeps it bypassed
    wait_until("the notice to close", lambda: notice not in program_windows(desktop))
    # The host is gone with the UI's windows; the window shows the effect's generic view.
    wait_until(f"the windows of the UI of {effect.name} to go", lambda: not existing(desktop, hosted), 15)
    assert desk.editor_window(desktop, f"{effect.name} {effect.kind.upper()}"), f"{effect.name}: its editor window went"
    time.sleep(1)
    desktop.judge(shot + "-generic-view", desk.editor_window(desktop, f"{effect.name} {effect.kind.upper()}")[1])
    # The chain's other effects play on in a new host, and the effect's channel is heard louder.
    wait_until("a new host for the chain", lambda: effect_hosts(process.pid) - hosts, 30)
    after = heard(capture, uid, lambda level: abs(level - before - STEP_DB) < STEP_TOLERANCE, 20)
    print(f"{effect.name}: the microphone's mix at {after:.2f} dB once its UI {FAULT_VERBS[kind][1]}", flush=True)
    assert abs(after - before - STEP_DB) < STEP_TOLERANCE, \
        f"{effect.name}: the microphone's mix went from {before:.2f} to {after:.2f} dB, not {STEP_DB} dB louder"
    answers_quit_question(desktop, main, shot[len("editors-"):] + "-after")
    with open(fault_file, "w", encoding="utf-8"):
        pass


def main():
    scratch = tempfile.mkdtemp(prefix="tessaro-editors-")
    desktop = desk.Desktop(scratch)
    home = os.path.join(scratch, "home")
    process = errors = None
    try:
        env = desk.program_env(desktop, home)
        folders = {kind: os.path.join(scratch, kind) for kind in ("lv2", "vst3")}
        capture = os.path.join(scratch, "capture")
        fault_file = os.path.join(scratch, "fault")
        os.makedirs(capture)
        open(fault_file, "w", encoding="utf-8").close()
        env.update(LV2_PATH=folders["lv2"], VST3_PATH=folders["vst3"], TESSARO_SIMULATION_CAPTURE_DIR=capture,
                   TESSARO_TEST_LV2_FAULT_FILE=fault_file)
        # The scan names no format: the LV2 bundles are described first, the VST3 one at a
        # second start, whose new identifier is the VST3 plug-in's.
        identifiers = {}
        for kind in ("lv2", "vst3"):
            os.makedirs(folders[kind])
            rows = [row for row, effect in enumerate(EFFECTS) if effect.kind == kind]
            for row in rows:
                link = os.path.join(folders[kind], os.path.basename(EFFECTS[row].bundle))
                if not os.path.lexists(link):
                    os.symlink(EFFECTS[row].bundle, link)
            found = describe(env, home, [(EFFECTS[row].name, set(identifiers.values())) for row in rows])
            identifiers.update(zip(rows, found))
        order = [identifiers[row] for row in range(len(EFFECTS))]
        with open(configuration_path(home), encoding="utf-8") as file:
            configuration = json.load(file)
        channel = configuration["configuration"]["inputs"][0]
        channel["filterConfigurations"] = [
            {"filterConfigID": f"editor-{row}", "pluginID": identifier, "pluginOriginalName": effect.name,
             "pluginDisplayName": f"{effect.name} {effect.kind.upper()}", "pluginCategory": "", "pluginVendor": "",
             "pluginURL": "", "activeMixerIDs": base.MIXES, "filterSettings": ""}
            for row, (effect, identifier) in enumerate(zip(EFFECTS, order))]
        with open(configuration_path(home), "w", encoding="utf-8") as file:
            json.dump(configuration, file)
        uid = next(o["identifier"] for o in configuration["configuration"]["outputs"] if o["mixerID"] == MICROPHONE_MIX)
        print("effects:", [(e["pluginDisplayName"], e["pluginID"]) for e in channel["filterConfigurations"]], flush=True)

        errors = open(os.path.join(scratch, "errors"), "w", encoding="utf-8")
        process = subprocess.Popen([PROGRAM, "--simulated"], env=env, stdout=subprocess.DEVNULL, stderr=errors)
        main, (x, y, _, _) = wait_until("the main window", lambda: desk.main_window(desktop), 90)
        time.sleep(3)  # the effects made in their hosts
        seen = {}  # row -> the colours its editor shows
        for row, effect in enumerate(EFFECTS):
            name, kind, size = effect.name, effect.kind, effect.size
            title = f"{name} {kind.upper()}"
            config_id = f"editor-{row}"
            if not desk.popover_open(desktop, main):
                desk.click(desktop, x + 90, y + 312)
            _, (px, py, _, _) = wait_until("the effects popover", lambda: desk.popover_open(desktop, main))
            time.sleep(0.5)
            row_y = show_row(desktop, px, py, row)
            desktop.tool("xdotool", "mousemove", str(px + 134), str(row_y))  # the row shows its buttons
            time.sleep(0.5)
            connected = x_connections(desktop)
            hosts_before = effect_hosts(process.pid)
            desk.click(desktop, px + PENCIL_X, row_y)  # the row's pencil
            wait_until(f"the editor of {title}", lambda: desk.editor_window(desktop, title), 90)  # a sanitized build beside other work is slow
            time.sleep(2)  # the window at its view's size, the view painted
            editor, box = desk.editor_window(desktop, title)
            shot = f"editors-{kind}-{name.split()[0].lower()}" + ("-b" if name.endswith(" B") else "")
            desktop.judge(shot, box)
            hosted = desk.client_windows(desktop, editor)
            # The plug-in's UI talks to the X server on a connection of its own, from its host.
            now = x_connections(desktop)
            hosts = {pid for pid, count in now.items() if count > connected.get(pid, 0)}
            seen[row] = shown_colours(desktop, box)
            print(f"{title}: {box[2]}x{box[3]}, {len(seen[row])} colours, windows {sorted(hosted)} of other X "
                  f"clients, new X connections of {sorted(hosts)}", flush=True)
            if size is None:
                assert not hosted and not hosts, f"{title}: the generic view holds other clients' windows {hosted}"
            else:
                assert hosted, f"{title}: no window of the effect's host in the editor window"
                assert hosts and process.pid not in hosts, f"{title}: the UI's X connection is the program's {hosts}"
                assert box[2:] == size, f"{title}: the window is {box[2:]}, the plug-in's view {size}"
            if effect.knob:
                # A drag on one of its knobs: the effect's state in the saved file changes.
                before = settings(home, config_id)
                time.sleep(1)
                assert settings(home, config_id) == before, f"{title}: its state changes untouched"
                drag(desktop, box[0] + effect.knob[0], box[1] + effect.knob[1])
                wait_until(f"the state of {title} saved after the drag",
                           lambda: settings(home, config_id) != before, 2.5)
                desktop.judge(shot + "-dragged", box)
                if effect.symbol:
                    value = port_value(settings(home, config_id), effect.symbol)
                    assert value is not None and value > 1, f"{title}: {effect.symbol} is {value} after the drag up"
            if effect.fault:
                missing = band_colours(name.endswith(" B")) - seen[row]
                assert not missing, f"{title}: the UI's bands are not on the screen ({len(missing)} colours missing)"
                check_fault(desktop, process, home, capture, uid, main, editor, effect, fault_file,
                            hosts_before | hosts)
            # The key is sent again while the window stays: one sent as the drag's pointer grab
            # ends may reach no window on a slow (sanitized, busy) machine.
            asked = [0.0]

            def closed():
                if desk.editor_window(desktop, title) is None:
                    return True
                if time.monotonic() - asked[0] > 5:
                    desk.key(desktop, editor, "alt+F4")
                    asked[0] = time.monotonic()
                return False
            wait_until("the editor to close", closed)
            # The editor closed in its host: none of its windows stays, and the UI's X connection is
            # closed (the VST3 hosting keeps the one it opened first for the process's life).
            wait_until(f"the host's windows of {title} to go", lambda: not existing(desktop, hosted), 10)
            wait_until(f"the host of {title} to close the UI's X connection", lambda: all(
                x_connections(desktop).get(pid, 0) < now[pid] for pid in hosts), 10)
        time.sleep(0.5)
        desktop.judge("editors-main-window", (x, y, 800, 500))  # the program goes on
        generic = min(len(seen[row]) for row, effect in enumerate(EFFECTS) if effect.size is None)
        for row, effect in enumerate(EFFECTS):
            if effect.size is not None and not effect.fault:
                assert len(seen[row]) >= OWN_COLOURS * generic, \
                    f"{effect.name} {effect.kind}: {len(seen[row])} colours, the generic view {generic}: " \
                    "not the plug-in's own pixels"
        desk.key(desktop, main, "ctrl+q")
        box, (bx, by, bw, bh) = wait_until("the quit question", lambda: desk.question(desktop, main))
        desk.click(desktop, bx + bw - 51, by + bh - 23)  # "Quit"
        assert process.wait(timeout=60) == 0
        print("editors: ok", flush=True)
    except BaseException:
        # What the program said of its effect hosts, and what it and its hosts wrote to standard
        # error (a sanitizer's report among it), for a failure no screenshot explains.
        for line in desk.log_text(home).splitlines():
            if "host" in line.lower():
                print("program:", line, flush=True)
        if errors:
            with open(os.path.join(scratch, "errors"), encoding="utf-8", errors="replace") as file:
                print("standard error:", file.read()[-20000:], flush=True)
        raise
    finally:
        if process and process.poll() is None:
            process.kill()
            process.wait()
        if errors:
            errors.close()
        desktop.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
