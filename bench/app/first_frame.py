#!/usr/bin/env python3
"""Start-up measurement: starts the program offscreen (simulated devices, private folders) N times
and reports how long each start took until the main window had painted its first frame, and the
median. The first start makes the configuration and warms the caches and is left out; the rest
are warm starts. The program says when its first frame is out (TESSARO_REPORT_FIRST_FRAME).

Usage: bench/app/first_frame.py <build>/src/app/Tessaro [runs, 11 unless given]"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

LINE = "Tessaro painted its first frame "


def start_once(program, env):
    started = time.monotonic()
    process = subprocess.Popen([program, "--simulated"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    try:
        for line in process.stdout:
            if line.startswith(LINE):
                seen = time.monotonic() - started
                own = int(line[len(LINE):].split()[0])
                return seen, own / 1000.0
        raise RuntimeError(f"no first-frame line (exit {process.wait()})")
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main(program, runs=11):
    with tempfile.TemporaryDirectory(prefix="tessaro-first-frame-") as home:
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_STATE_HOME=os.path.join(home, "state"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_RUNTIME_DIR=runtime,
                   QT_QPA_PLATFORM="offscreen", TESSARO_REPORT_FIRST_FRAME="1")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR"):
            env.pop(name, None)
        start_once(program, env)  # the first start: configuration made, caches warm
        measured = []
        for run in range(int(runs)):
            seen, own = start_once(program, env)
            measured.append(seen)
            print(f"start {run + 1}: first frame after {seen:.3f} s (the program counts {own:.2f} s)", flush=True)
    print(f"first frame, warm start: median {statistics.median(measured):.3f} s, "
          f"min {min(measured):.3f} s, max {max(measured):.3f} s over {len(measured)} starts")


if __name__ == "__main__":
    main(*sys.argv[1:3])
