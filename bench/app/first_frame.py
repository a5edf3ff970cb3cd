#!/usr/bin/env python3
"""Start-up measurement: starts the program offscreen (simulated devices, private folders) and
reports how long each start took until the main window had painted its first frame, and the
medians: N first starts (each in new folders: no configuration, no stored plug-in scan), then N
warm starts in one set of folders (the first start there, which makes the configuration and
warms the caches, left out). The program says when its first frame is out
(TESSARO_REPORT_FIRST_FRAME). The plug-in folders are the environment's: LV2_PATH= VST3_PATH=
(set, empty) measures a start without any.

Usage: bench/app/first_frame.py <build>/src/app/Tessaro [runs, 11 unless given]"""
import glob
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

LINE = "Tessaro painted its first frame "


SCAN_ENDED = re.compile(r"the plug-in scan has ended: (\d+) plug-ins")


def scan_ended(home):
    """The number of plug-ins the ended scan lists, or None while it runs."""
    for path in glob.glob(os.path.join(home, "state", "**", "*.log"), recursive=True):
        with open(path, encoding="utf-8", errors="replace") as file:
            found = SCAN_ENDED.search(file.read())
            if found:
                return int(found.group(1))
    return None


def start_once(program, env, scan_home=None):
    """The time to the first frame; with scan_home, the program runs on until its plug-in scan has
    ended and was stored (60 s at most)."""
    started = time.monotonic()
    process = subprocess.Popen([program, "--simulated"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    try:
        for line in process.stdout:
            if line.startswith(LINE):
                seen = time.monotonic() - started
                own = int(line[len(LINE):].split()[0])
                if scan_home:
                    while (listed := scan_ended(scan_home)) is None and time.monotonic() < started + 60:
                        time.sleep(0.2)
                    print(f"the first start's scan ended {time.monotonic() - started - seen:.1f} s after its "
                          f"first frame, listing {listed} plug-ins", flush=True)
                return seen, own / 1000.0
        raise RuntimeError(f"no first-frame line (exit {process.wait()})")
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def environment(home):
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_STATE_HOME=os.path.join(home, "state"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_RUNTIME_DIR=runtime,
               QT_QPA_PLATFORM="offscreen", TESSARO_REPORT_FIRST_FRAME="1")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR"):
        env.pop(name, None)
    return env


def report(what, measured):
    print(f"first frame, {what}: median {statistics.median(measured):.3f} s, "
          f"min {min(measured):.3f} s, max {max(measured):.3f} s over {len(measured)} starts", flush=True)


def main(program, runs=11):
    # First starts: each in folders of its own, with no configuration and no stored plug-in scan.
    measured = []
    for run in range(int(runs)):
        with tempfile.TemporaryDirectory(prefix="tessaro-first-frame-") as home:
            seen, own = start_once(program, environment(home))
            measured.append(seen)
            print(f"first start {run + 1}: first frame after {seen:.3f} s (the program counts {own:.2f} s)", flush=True)
    report("first start", measured)
    with tempfile.TemporaryDirectory(prefix="tessaro-first-frame-") as home:
        env = environment(home)
        start_once(program, env, home)  # the first start: configuration made, caches warm, the scan stored
        measured = []
        for run in range(int(runs)):
            seen, own = start_once(program, env)
            measured.append(seen)
            print(f"start {run + 1}: first frame after {seen:.3f} s (the program counts {own:.2f} s)", flush=True)
    report("warm start", measured)


if __name__ == "__main__":
    main(*sys.argv[1:3])
