#!/usr/bin/env python3
"""Nothing a user sets is lost. On a plain X desktop (Xvfb with openbox, the simulated devices,
private folders, the tests' LV2 "Good Gain" in the channel's chain), a channel's fader moved with
the mouse and the gain's value typed into its editor are in the saved file within three seconds,
so that a SIGKILL (a crash, a power cut, a logout that does not wait) loses neither, and the next
start has both. Then every terminating signal a desktop or a terminal sends ends the program
through its quit, logged and saved (exit status 0), one start each; SIGPIPE is ignored.

Usage: program_saved_changes_test.py <Tessaro> <make_hostile_plugins.py> <hostile libraries>"""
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
from program_pipewire_test import wait_until

PROGRAM, SCRIPT, LIBDIR = sys.argv[1:4]  # the desktop test reads the program from argv[1] too
FOUND = re.compile(r'did find plugin "Good Gain" \((/audiounit/aufx/[^)]*)\)')
ORDERLY_END = "/ NVTSApplicationController::ApplicationWillTerminate()"


def configuration_path(home):
    return os.path.join(home, "data", "Norvane", "Tessaro", "MixerConfiguration.json")


def read_configuration(home):
    with open(configuration_path(home), encoding="utf-8") as file:
        return json.load(file)


def start(env, home, *arguments):
    for root, _, names in os.walk(os.path.join(home, "state", "Tessaro", "logs")):
        for name in names:
            os.remove(os.path.join(root, name))
    process = subprocess.Popen([PROGRAM, "--simulated", *arguments], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    wait_until("the start", lambda: "NVTSApplicationController::Init - done" in desk.log_text(home), 90)
    return process


QUIT_SIGNALS = [signal.SIGHUP, signal.SIGTERM, signal.SIGINT, signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2,
                signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGIO, signal.SIGPWR, signal.SIGSTKFLT,
                signal.SIGRTMIN + 3]


def volume(configuration):
    """The channel's monitor-mix volume."""
    return configuration["configuration"]["inputs"][0]["volumes"]["com.norvane.mix.local"]


def gain(configuration):
    """The value of the gain's port in its saved state (None without one)."""
    effect = next(e for e in configuration["configuration"]["inputs"][0]["filterConfigurations"]
                  if e["filterConfigID"] == "saved-gain")
    if not effect.get("filterSettings"):
        return None
    state = plistlib.loads(base64.b64decode(effect["filterSettings"])).get("jucePluginState", b"")
    match = re.search(rb'lv2:symbol "gain" ;\s*pset:value ([-0-9.e+]+)', state)
    return float(match.group(1)) if match else None


def quit_by(process, sig):
    process.send_signal(sig)
    return process.wait(timeout=60)


def main():
    scratch = tempfile.mkdtemp(prefix="tessaro-saved-changes-")
    desktop = desk.Desktop(scratch)
    process = None
    try:
        home = os.path.join(scratch, "home")
        plugins = os.path.join(scratch, "plugins")
        bundle = os.path.join(plugins, "good.lv2")
        os.makedirs(bundle)
        sys.path.insert(0, os.path.dirname(SCRIPT))
        import make_hostile_plugins as hostile
        shutil.copyfile(os.path.join(LIBDIR, "HostilePlugIns.so"), os.path.join(bundle, "HostilePlugIns.so"))
        with open(os.path.join(bundle, "manifest.ttl"), "w", encoding="utf-8") as file:
            file.write(hostile.PREFIXES + hostile.gain("urn:tessaro-test:good-gain", "Good Gain", "HostilePlugIns.so"))
        env = desk.program_env(desktop, home)
        env.update(LV2_PATH=plugins)

        # A first run: the configuration, and the gain described.
        process = start(env, home, "--run-in-background")
        wait_until("the gain described", lambda: FOUND.search(desk.log_text(home)), 60)
        plugin = FOUND.search(desk.log_text(home)).group(1)
        assert quit_by(process, signal.SIGTERM) == 0
        configuration = read_configuration(home)
        channel = configuration["configuration"]["inputs"][0]
        channel.setdefault("filterConfigurations", []).append(
            {"filterConfigID": "saved-gain", "pluginID": plugin, "pluginOriginalName": "Good Gain",
             "pluginDisplayName": "Good Gain", "pluginCategory": "", "pluginVendor": "", "pluginURL": "",
             "activeMixerIDs": ["com.norvane.mix.local", "com.norvane.mix.stream"], "filterSettings": ""})
        with open(configuration_path(home), "w", encoding="utf-8") as file:
            json.dump(configuration, file)
        print(json.dumps(channel, indent=1)[:3000], flush=True)

        # The fader and the gain changed in the window; three seconds later a SIGKILL.
        process = start(env, home)
        main, (x, y, _, _) = wait_until("the main window", lambda: desk.main_window(desktop))
        time.sleep(1)
        desktop.judge("saved-changes-main-window", (x, y, 800, 500))
        desk.click(desktop, x + 90, y + 312)
        effects = wait_until("the effects popover", lambda: desk.question(desktop, main))
        px, py, _, _ = effects[1]
        desktop.tool("xdotool", "mousemove", str(px + 134), str(py + 213))  # the row shows its buttons
        time.sleep(0.5)
        desk.click(desktop, px + 351, py + 213)  # the row's pencil: the gain's editor
        editor, (ex, ey, _, _) = wait_until("the gain's editor", lambda: desk.editor_window(desktop, "Good Gain"))
        time.sleep(0.5)
        desk.click(desktop, ex + 390, ey + 22)  # the value field
        desktop.tool("xdotool", "key", "ctrl+a")
        desktop.tool("xdotool", "type", "0.25")
        desktop.tool("xdotool", "key", "Return")
        time.sleep(0.3)
        desktop.judge("saved-changes-editor", (ex, ey, 440, 48))
        desk.key(desktop, editor, "alt+F4")  # closed at once: the change is still saved
        wait_until("the editor to close", lambda: desk.editor_window(desktop, "Good Gain") is None)
        before = volume(read_configuration(home))
        # The monitor mix's fader of the channel, dragged down with the mouse.
        fx, fy = x + 55, y + 209
        desktop.tool("xdotool", "mousemove", str(fx), str(fy), "mousedown", "1")
        for step in range(1, 7):
            desktop.tool("xdotool", "mousemove", str(fx), str(fy + 5 * step))
            time.sleep(0.05)
        desktop.tool("xdotool", "mouseup", "1")
        changed = time.monotonic()
        desktop.judge("saved-changes-fader", (x, y, 800, 500))
        time.sleep(max(0.0, changed + 3 - time.monotonic()))
        process.kill()
        process.wait()
        saved = read_configuration(home)
        print(f"after SIGKILL: fader {before} -> {volume(saved)}, gain {gain(saved)}", flush=True)
        assert volume(saved) < before - 0.05, (before, volume(saved))
        assert gain(saved) == 0.25, gain(saved)

        # The next start has both: its quit saves what it loaded.
        process = start(env, home)
        assert quit_by(process, signal.SIGTERM) == 0
        again = read_configuration(home)
        assert volume(again) == volume(saved) and gain(again) == 0.25, (volume(again), gain(again))
        print("fader and effect: saved within 3 s, back at the next start", flush=True)

        # Every terminating signal a desktop or a terminal sends is a quit: logged, saved, status 0.
        rows = []
        for sig in QUIT_SIGNALS:
            process = start(env, home, "--run-in-background")
            code = quit_by(process, sig)
            text = desk.log_text(home)
            logged = f"quit by signal {int(sig)} " in text
            orderly = ORDERLY_END in text
            rows.append((sig, code, logged, orderly))
            print(f"{signal.Signals(sig).name if sig in signal.Signals._value2member_map_ else int(sig):>10}: "
                  f"exit {code}, logged {logged}, orderly end {orderly}", flush=True)
        assert all(code == 0 and logged and orderly for _, code, logged, orderly in rows), rows
        # SIGPIPE is ignored: the program goes on, and quits as usual afterwards.
        process = start(env, home, "--run-in-background")
        process.send_signal(signal.SIGPIPE)
        time.sleep(1)
        assert process.poll() is None, "SIGPIPE ended the program"
        assert quit_by(process, signal.SIGTERM) == 0
        print("signals: ok", flush=True)
    finally:
        if process and process.poll() is None:
            process.kill()
            process.wait()
        desktop.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
