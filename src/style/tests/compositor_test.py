#!/usr/bin/env python3
"""Popups on a real X server (Xvfb): without a compositing manager the style engine finds none and
makes popups opaque with a window mask; once xcompmgr owns the screen's compositing selection,
popups made afterwards are translucent and unmasked. Every process started here is ended."""
import os
import subprocess
import sys
import time

PROBE = sys.argv[1]


def probe(display):
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    result = subprocess.run([PROBE], env=env, capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    print("probe:", result.stdout.strip(), flush=True)
    return dict(item.split("=") for item in result.stdout.split())


def main():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                              pass_fds=[write], stderr=subprocess.DEVNULL)
    manager = None
    try:
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            assert chunk, "Xvfb did not start"
            number += chunk
        display = ":" + number.decode().strip()

        found = probe(display)
        assert found == {"platform": "xcb", "compositor": "0", "translucent": "0", "masked": "1"}, found

        manager = subprocess.Popen(["xcompmgr"], env=dict(os.environ, DISPLAY=display), stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while True:
            found = probe(display)
            if found["compositor"] == "1" or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        assert found == {"platform": "xcb", "compositor": "1", "translucent": "1", "masked": "0"}, found
    finally:
        for process in (manager, server):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        os.close(read)
    print("compositor: ok")


if __name__ == "__main__":
    main()
