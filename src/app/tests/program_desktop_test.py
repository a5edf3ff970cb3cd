#!/usr/bin/env python3
"""The program on a plain X desktop as a new user meets it: an X server without a compositing
manager and without a system tray (Xvfb with openbox), on the simulated devices, in private folders.

Started hidden (as at login), by exec from a shell as scripts/run.sh starts it, no window shows; a
second launch hands over to it and its window comes back, and the log's first-frame figure counts
from the program's own start. The Quit shortcut in the main window and in Preferences asks the quit question, which
Escape cancels. The question, Preferences, two popovers and the Add Effect menu are judged on the
screen itself (the X server's frame buffer, Xvfb -fbdir, which is what a monitor would show; xwd
-root shows windows of Qt programs opened after the first black on this server, where the frame
buffer and Qt's own grab of the root window show them painted) and written to build/screenshots.
Closing
the main window through the window manager (Alt+F4) asks the question too, since no tray icon could
bring the window back, and its Quit ends the program with status 0. Every process started here is
ended by its own id."""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

import display_server
from program_pipewire_test import wait_until

PROGRAM = sys.argv[1]
SCREEN = (1000, 700)
BEFORE_EXEC = 3  # seconds the launching shell spends before it execs the program
FIRST_FRAME = re.compile(r"First frame painted (\d+) ms after the program started")


class Desktop:
    """Xvfb with its frame buffer in a file, and openbox."""

    def __init__(self, folder):
        self.folder = folder
        self.server, self.display = display_server.start(SCREEN[0], SCREEN[1], "-fbdir", folder)
        self.manager = subprocess.Popen(["openbox"], env=self.env(), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_until("the window manager", lambda: "Openbox" in self.tool("xwininfo", "-root", "-children"))

    def env(self):
        return dict(os.environ, DISPLAY=self.display)

    def tool(self, *argv, check=True):
        result = subprocess.run(argv, env=self.env(), capture_output=True, text=True, timeout=30)
        assert not check or result.returncode == 0, f"{argv}: {result.returncode} {result.stderr}"
        return result.stdout

    def windows(self, name="Tessaro"):
        """The program's viewable windows of that name: id -> (x, y, width, height) on the screen."""
        found = {}
        tree = self.tool("xwininfo", "-root", "-tree")
        for window in re.findall(rf'^\s+(0x[0-9a-f]+) "{re.escape(name)}": \("Tessaro" "Tessaro"\)', tree, re.M):
            text = self.tool("xwininfo", "-id", window, check=False)
            values = [re.search(rf"{field}:\s+(-?\d+)", text) for field in
                      ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
            if "IsViewable" in text and all(values):
                found[window] = tuple(int(value.group(1)) for value in values)
        return found

    def screen(self):
        """The frame buffer: (width, height, rows of RGB bytes)."""
        with open(os.path.join(self.folder, "Xvfb_screen0"), "rb") as file:
            data = file.read()
        header = struct.unpack(">25I", data[:100])
        offset, width, height = header[0] + header[19] * 12, header[4], header[5]
        step, line = header[11] // 8, header[12]
        rows = []
        for y in range(height):
            row = data[offset + y * line: offset + y * line + width * step]
            rgb = bytearray(width * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = row[2::step], row[1::step], row[0::step]  # B G R in memory
            rows.append(bytes(rgb))
        return width, height, rows

    def judge(self, name, box, within=30.0):
        """The area of the screen holds painted content, not a black or empty rectangle, within
        `within` seconds (a window's content comes after the window itself, later on a busy
        machine); the screen is written as build/screenshots/<name>.png."""
        x, y, w, h = box
        area = max(w * h, 1)
        deadline = time.monotonic() + within
        while True:
            width, height, rows = self.screen()
            colours, dark = set(), 0
            for row in rows[max(y, 0): min(y + h, height)]:
                for i in range(max(x, 0) * 3, min(x + w, width) * 3, 3):
                    pixel = row[i:i + 3]
                    colours.add(pixel)
                    dark += max(pixel) < 16
            painted = dark < area * 0.5 and len(colours) > 8
            if painted or time.monotonic() >= deadline:
                break
            time.sleep(0.5)
        screenshots = os.environ.get("TESSARO_SCREENSHOT_DIR")
        if screenshots:
            os.makedirs(screenshots, exist_ok=True)
            write_png(os.path.join(screenshots, name + ".png"), width, height, rows)
        assert painted, f"{name}: {dark} of {area} pixels black, {len(colours)} colours"
        print(f"{name}: painted ({len(colours)} colours)", flush=True)

    def close(self):
        display_server.end(self.manager, self.server)


def write_png(path, width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                   chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def program_env(desktop, home):
    env = desktop.env()
    for name in ("WAYLAND_DISPLAY", "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_REMOTE", "TESSARO_SIMULATION_CAPTURE_DIR"):
        env.pop(name, None)
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_STATE_HOME=os.path.join(home, "state"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb",
               # No session bus: no status-notifier tray either, and nothing of the user's session.
               DBUS_SESSION_BUS_ADDRESS="disabled:", LV2_PATH=os.path.join(home, "none"),
               VST3_PATH=os.path.join(home, "none"))
    if "LSAN_OPTIONS" in env:
        # Under the leak checker: Mesa's GL, which Qt's X11 plug-in loads and unloads again, leaves
        # an allocation that no frame can name; the widgets paint without GL.
        env["QT_XCB_GL_INTEGRATION"] = "none"
    return env


def log_text(home):
    folder = os.path.join(home, "state", "Tessaro", "logs")
    texts = []
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as file:
            texts.append(file.read())
    return "\n".join(texts)


def main_window(desktop):
    windows = {w: g for w, g in desktop.windows().items() if g[2:] == (800, 500)}
    return next(iter(windows.items()), None)


def question(desktop, main):
    """The program's one window besides the main one (the quit question, a popover)."""
    return question_besides(desktop, main, main)


def key(desktop, window, keys):
    desktop.tool("xdotool", "windowactivate", "--sync", window)
    desktop.tool("xdotool", "key", keys)


def click(desktop, x, y):
    desktop.tool("xdotool", "mousemove", str(x), str(y), "click", "1")


# The effect editors on the desktop (the plug-in editors test and its benchmark).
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


def client_windows(desktop, window, check=True):
    """The windows below the window that another X client made (the effect host's): the ids whose
    client part (the bits above the server's resource mask) is not the window's own."""
    mask = ~0x1FFFFF
    owner = int(window, 16) & mask
    tree = desktop.tool("xwininfo", "-tree", "-id", window, check=check)
    return {w for w in re.findall(r"^\s+(0x[0-9a-f]+) ", tree, re.M) if int(w, 16) & mask != owner}


def ask_and_cancel(desktop, main, window, name):
    key(desktop, window, "ctrl+q")
    box, geometry = wait_until(f"the quit question from {name}", lambda: question_besides(desktop, main, window))
    desktop.judge(f"desktop-quit-question-{name}", geometry)
    key(desktop, box, "Escape")
    wait_until("the question to close", lambda: box not in desktop.windows())


def question_besides(desktop, main, window):
    """The program's one window besides those two."""
    others = {w: g for w, g in desktop.windows().items() if w not in (main, window)}
    return next(iter(others.items()), None) if len(others) == 1 else None


def main():
    scratch = tempfile.mkdtemp(prefix="tessaro-desktop-")
    desktop = Desktop(scratch)
    process = None
    try:
        home = os.path.join(scratch, "home")
        env = program_env(desktop, home)
        # Started as scripts/run.sh starts it: by exec from a shell that ran something else first.
        launched = time.monotonic()
        process = subprocess.Popen(["/bin/sh", "-c", f'sleep {BEFORE_EXEC}; exec "$0" "$@"', PROGRAM, "--simulated",
                                    "--run-in-background"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        wait_until("the start", lambda: "NVTSApplicationController::Init - done" in log_text(home), 60)
        time.sleep(1)
        assert main_window(desktop) is None, desktop.windows()

        # Started hidden with no tray: a second launch brings the window.
        second = subprocess.run([PROGRAM, "--simulated"], env=env, capture_output=True, text=True, timeout=60)
        assert second.returncode == 0, second.stderr
        main, (x, y, _, _) = wait_until("the main window after the second launch", lambda: main_window(desktop))
        painted = wait_until("the first frame's line", lambda: FIRST_FRAME.search(log_text(home)))
        # The figure counts from the program's own start, not from the shell's.
        since_exec = (time.monotonic() - launched - BEFORE_EXEC) * 1000
        assert int(painted.group(1)) <= since_exec, (painted.group(0), since_exec)
        time.sleep(1)  # its first frame
        desktop.judge("desktop-main-window", (x, y, 800, 500))
        ask_and_cancel(desktop, main, main, "main")
        assert process.poll() is None

        # Preferences (the tool bar's gear), its Quit shortcut; a popover (the stream mix's output).
        click(desktop, x + 733, y + 23)
        preferences = wait_until("Preferences", lambda: next(iter(desktop.windows("Preferences").items()), None))
        time.sleep(0.5)
        desktop.judge("desktop-preferences", preferences[1])
        ask_and_cancel(desktop, main, preferences[0], "preferences")
        key(desktop, preferences[0], "Escape")
        wait_until("Preferences to close", lambda: not desktop.windows("Preferences"))
        click(desktop, x + 230, y + 456)
        popover = wait_until("the output popover", lambda: question(desktop, main))
        time.sleep(0.5)
        desktop.judge("desktop-output-popover", popover[1])
        key(desktop, main, "Escape")
        wait_until("the popover to close", lambda: question(desktop, main) is None)
        # The channel's effects popover and the first level of its Add Effect menu.
        click(desktop, x + 90, y + 312)
        effects = wait_until("the effects popover", lambda: question(desktop, main))
        time.sleep(0.5)
        desktop.judge("desktop-effects-popover", effects[1])
        # "Add Effect", at the bottom right of the popover, which opens above the button (its
        # arrow the window's lowest 16 pixels).
        px, py, pw, ph = effects[1]
        click(desktop, px + pw - 65, py + ph - 43)
        menu = wait_until("the Add Effect menu", lambda: question_besides(desktop, main, effects[0]))
        time.sleep(0.5)
        desktop.judge("desktop-add-effect-menu", menu[1])
        desktop.tool("xdotool", "key", "Escape")
        wait_until("the menu to close", lambda: question_besides(desktop, main, effects[0]) is None)
        key(desktop, main, "Escape")
        wait_until("the effects popover to close", lambda: question(desktop, main) is None)

        # The window manager's close: no tray icon would bring the window back, so it asks.
        key(desktop, main, "alt+F4")
        box, (bx, by, bw, bh) = wait_until("the quit question on close", lambda: question(desktop, main))
        assert main in desktop.windows(), "the window stays while the question is open"
        click(desktop, bx + bw - 51, by + bh - 23)  # "Quit", right of the default "Cancel"
        assert process.wait(timeout=60) == 0, process.stderr.read()
        print("desktop: ok", flush=True)
    finally:
        if process and process.poll() is None:
            process.kill()
            process.wait()
        desktop.close()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
