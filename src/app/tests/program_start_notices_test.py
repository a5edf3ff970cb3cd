#!/usr/bin/env python3
"""The start's notices on a real X server (Xvfb), started as at login (--run-in-background), with
an effect that crashed an earlier run: the "Audio Effects Bypassed" box opens while the mixes
already play (the microphone on the stream mix's output), and a SIGTERM while it is open ends the
program (exit status 0), leaving the effect untold for the next start. A SIGTERM early in the start
(before the application object exists, or during the start) ends it as well. Every process started
here is ended.

Usage: program_start_notices_test.py <Tessaro>"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

import display_server
import program_errors
import program_start_test as base

KEY = "aufx/Crsh/Test"


def ended(process, seconds):
    try:
        return process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        return None


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return condition()


def main(program):
    server = None
    with tempfile.TemporaryDirectory(prefix="tessaro-notices-") as home:
        try:
            base.run_briefly(program, home)  # the configuration, with its stream output
            with open(os.path.join(home, "data", "Norvane", "Tessaro", "MixerConfiguration.json"), encoding="utf-8") as f:
                outputs = json.load(f)["configuration"]["outputs"]
            stream = next(o["identifier"] for o in outputs if o["mixerID"] == "com.norvane.mix.stream")
            effects = os.path.join(home, "state", "Tessaro", "effects")
            os.makedirs(effects, exist_ok=True)
            with open(os.path.join(effects, "crashed-999999999-0"), "w", encoding="utf-8") as file:
                file.write(KEY + "\tTest: Crash\n")

            server, display = display_server.start(1280, 800)
            capture = os.path.join(home, "capture")
            os.makedirs(capture)
            env = base.environment(home, capture)
            # No GL integration: the boxes need none, and the GL driver Qt loads and unloads again
            # leaves an allocation the leak checker cannot name.
            env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_XCB_GL_INTEGRATION="none")
            command = [program, "--run-in-background"]
            process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                       stderr=program_errors.stderr_file(command))
            try:
                # Nobody answers the box: the mixes play all the same.
                voice = None
                for _ in range(120):
                    heard = base.levels(capture, stream, 1000)
                    voice = heard and max(heard)
                    if voice and voice > base.VOICE_DB - 3:
                        break
                    time.sleep(0.5)
                print(f"box open: the microphone on the stream output at {voice} dB", flush=True)
                assert voice and voice > base.VOICE_DB - 3, voice
                shown = wait_for(lambda: 'notice "Audio Effects Bypassed" shown: Test: Crash' in base.log_text(home), 30)
                assert shown, base.log_text(home)[-3000:]
                assert process.poll() is None
                process.send_signal(signal.SIGTERM)
                code = ended(process, 60)
                assert code == 0, f"after SIGTERM with the box open: {code}"
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            with open(os.path.join(effects, "bypassed-effects"), encoding="utf-8") as file:
                listed = file.read()
            assert "\t0\t" + KEY + "\t" in listed, f"told though nobody answered: {listed!r}"

            # A quit at any point of the start is carried out.
            for delay in (0.05, 0.2, 0.5, 1.0):
                process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                           stderr=program_errors.stderr_file(command))
                try:
                    time.sleep(delay)
                    process.send_signal(signal.SIGTERM)
                    code = ended(process, 60)
                    print(f"SIGTERM {delay} s into the start: exit {code}", flush=True)
                    assert code in (0, -signal.SIGTERM), f"SIGTERM {delay} s into the start: {code}"
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
        finally:
            if server and server.poll() is None:
                server.terminate()
                if ended(server, 10) is None:
                    server.kill()
                    server.wait()
    print("start notices: ok")


if __name__ == "__main__":
    program_errors.run(main, sys.argv[1])
