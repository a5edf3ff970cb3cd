"""A private X server for the program tests: Xvfb on a display number it picks itself, listening
on no TCP port."""
import os
import subprocess


def start(width, height, *arguments):
    """Starts Xvfb with one screen of width x height (24 bits) and the further arguments; returns
    the process and its display (":N")."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
                               *arguments, "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
    try:
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                server.kill()
                server.wait()
                raise AssertionError("Xvfb did not start")
            number += chunk
    finally:
        os.close(read)
    return server, ":" + number.decode().strip()


def end(*processes):
    """Ends the processes that still run (a server, its window manager): SIGTERM, then SIGKILL
    after 10 s."""
    for process in processes:
        if process and process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
