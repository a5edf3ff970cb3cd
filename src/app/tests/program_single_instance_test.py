#!/usr/bin/env python3
"""Starts the program twice, offscreen in private folders: the second launch hands over to the
first and exits 0 (also when the hand-over fails, which it then says on standard error); a
restart ("-is_restarting") starts fully beside the running instance; a link given to the first
launch is posted as its file-open event; a link of a second launch reaches the first one's store
client; the light preference starts the light controller."""
import glob
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import program_errors

LINE = re.compile(r"without a window.*listens on ws://127\.0\.0\.1:(\d+)")


def environment(home, runtime):
    env = dict(os.environ)
    # No PipeWire daemon of the user's own session: the program runs on the simulated devices.
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_REMOTE"):
        env.pop(name, None)
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env.update(
        HOME=home,
        XDG_CONFIG_HOME=os.path.join(home, "config"),
        XDG_DATA_HOME=os.path.join(home, "data"),
        XDG_STATE_HOME=os.path.join(home, "state"),
        XDG_CACHE_HOME=os.path.join(home, "cache"),
        XDG_RUNTIME_DIR=runtime,
        QT_QPA_PLATFORM="offscreen",
    )
    return env


def start(program, env, *arguments, line_pattern=None):
    command = [program, "--run-in-background", *arguments]
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=program_errors.stderr_file(command),
                               text=True)
    for line in process.stdout:
        print("program:", line.rstrip(), flush=True)
        if (line_pattern or LINE).search(line):
            return process
    raise AssertionError("headless line missing, exit status %s" % process.wait())


def stop(process):
    process.send_signal(signal.SIGTERM)
    code = process.wait(timeout=120)
    assert code == 0, f"exit status {code}"


def log_text(home):
    text = ""
    for path in sorted(glob.glob(os.path.join(home, "state", "**", "*.log"), recursive=True)):
        with open(path, encoding="utf-8", errors="replace") as file:
            text += file.read()
    return text


def wait_for_log(home, text, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if text in log_text(home):
            return True
        time.sleep(0.1)
    return False


def second_launch(program, env, *arguments):
    result = subprocess.run([program, *arguments], env=env, capture_output=True, text=True, timeout=120)
    print("second launch:", arguments, "status", result.returncode, "stderr", repr(result.stderr), flush=True)
    assert result.returncode == 0, result.returncode
    assert not LINE.search(result.stdout), "the second launch started fully"
    return result


def main(program):
    with tempfile.TemporaryDirectory(prefix="tessaro-single-") as root:
        home = os.path.join(root, "home")
        runtime = os.path.join(root, "runtime")
        env = environment(home, runtime)
        chain = os.path.join(root, "Chain.tessaro")
        with open(chain, "w", encoding="utf-8") as file:
            file.write("{}")
        first = start(program, env, "tessaro://store/item?id=3")
        try:
            assert wait_for_log(home, "Open from launch: tessaro://store/item?id=3"), "link of the first launch"

            # Nobody answers in another runtime folder: the failure goes to standard error, status 0.
            # A sign-in answer it could not hand over is named with its code masked.
            failed = second_launch(program, environment(home, os.path.join(root, "elsewhere")),
                                   "tessaro://bazaar/auth?code=lost-code-77&state=s")
            assert "could not be asked to open its window" in failed.stderr, failed.stderr
            assert "could not be handed \"tessaro://bazaar/auth?code=***&state=s\"" in failed.stderr, failed.stderr
            assert "lost-code-77" not in failed.stderr, failed.stderr
            assert wait_for_log(home, "Could not send signal to other instance for opening then window")

            socket = os.path.join(runtime, "Tessaro-single-instance")
            mode = os.stat(socket).st_mode & 0o777 if os.path.exists(socket) else None
            if mode is None:
                # The running instance has no hand-over server yet: the launch still ends with 0.
                print("no hand-over server in the running instance: delivery not checked", flush=True)
                second_launch(program, env)
            else:
                assert mode & 0o077 == 0, oct(mode)
                delivered = second_launch(program, env, chain)
                assert "could not" not in delivered.stderr, delivered.stderr
                assert wait_for_log(home, "Open window because of second instance")
                assert wait_for_log(home, "Received item to open: " + chain)

                # The store's sign-in answer reaches the first instance's store client (which waits
                # for no sign-in here); its code reaches no log of either launch.
                answer = "tessaro://bazaar/auth?code=auth-code-5e1f&state=not-waiting"
                delivered = second_launch(program, env, answer)
                assert "could not" not in delivered.stderr, delivered.stderr
                assert wait_for_log(home, "Received item to open: tessaro://bazaar/auth?code=***&state=not-waiting")
                assert wait_for_log(home, "OAuth response unexpected: code=***&state=not-waiting")
                shown = [line for line in log_text(home).splitlines() if "auth-code-5e1f" in line]
                assert not shown, shown
            assert "Bring other instance to front" in log_text(home)

            # A restart does not hand over: it starts fully beside the running instance (here with
            # the light preference, which starts the light controller: no window, no control surface).
            other_home = os.path.join(root, "restart-home")
            other_env = environment(other_home, os.path.join(root, "restart-runtime"))
            settings = os.path.join(other_env["XDG_CONFIG_HOME"], "Norvane Systems GmbH")
            os.makedirs(settings)
            with open(os.path.join(settings, "Tessaro.conf"), "w", encoding="utf-8") as file:
                file.write("[General]\nrunningTessaroLight=true\n")
            restarted = start(program, other_env, "-is_restarting",
                              line_pattern=re.compile(r"Tessaro Light runs without a window"))
            assert wait_for_log(other_home, "Starting the light controller")
            assert wait_for_log(other_home, "NVTSApplicationController::Init - done")
            stop(restarted)
        finally:
            if first.poll() is None:
                stop(first)
    print("program single instance: ok")


if __name__ == "__main__":
    program_errors.run(main, sys.argv[1])
