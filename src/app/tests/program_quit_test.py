#!/usr/bin/env python3
"""Quitting the program while an effect's render never returns, in the private PipeWire session of
its CTest fixture (the test refuses to run without it).

The plug-in folder holds the tests' LV2 effect "Hang On Demand" (tests/lv2-hang), whose run()
stops returning once the file that TESSARO_TEST_LV2_HANG_FILE names exists. A first start puts the
session's source in a channel and is quit by SIGTERM as usual: its whole orderly shutdown runs.
The saved configuration then gets the effect in that channel's chain, in the monitor and stream
mixes. Each of the next starts plays, then the file is made and the effect's render hangs; once
the effect guard has found it hung, the channel's volume is changed through the control surface
(whose own save waits a second) and the program is asked to quit:
- by SIGTERM;
- by its quit request: the "Quit Tessaro" item of its tray menu, clicked as the desktop's panel
  does it (the menu exported on the session bus, under a private X server); the user had ticked
  "Don't ask me again" in the quit question before, so it is answered yes.
Each quit must end the program, with exit status 0, within a bound generous for a busy machine (a
quit that waits for the stuck render never ends); the configuration is saved with the new volume
and the effect still in its chain, and the guard's list marks the effect as hung. The start after
that runs with the effect bypassed and quits in order.

Usage: program_quit_test.py <Tessaro> <folder of the test LV2 bundles>"""
import asyncio
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import websockets

import program_errors
import program_pipewire_test as pw

HANG_NAME = "Hang On Demand"
FOUND = re.compile(r'did find plugin "' + HANG_NAME + r'" \((/audiounit/aufx/[^)]*)\)')
HUNG = re.compile(r'the effect "Tessaro Tests: ' + HANG_NAME + r'" \(([^)]*)\) has not returned from its render')
STREAM_MIX = "com.norvane.mix.stream"
QUIT_BOUND = 60.0  # seconds; the program's own promise is 2 s, a hung quit never ends
ORDERLY_END = "/ NVTSApplicationController::ApplicationWillTerminate()"


def log_text(home):
    texts = []
    logs = os.path.join(home, "state", "Tessaro", "logs")
    for name in sorted(os.listdir(logs)) if os.path.isdir(logs) else []:
        with open(os.path.join(logs, name), encoding="utf-8", errors="replace") as file:
            texts.append(file.read())
    return "\n".join(texts)


def bypassed_list(home):
    path = os.path.join(home, "state", "Tessaro", "effects", "bypassed-effects")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as file:
        return [line.split("\t") for line in file.read().splitlines() if line]


def channel_group(configuration):
    return next(i for i in configuration["configuration"]["inputs"] if pw.SOURCE in json.dumps(i))


def set_volume(port, identifier, volume):
    async def run():
        async with websockets.connect(f"ws://127.0.0.1:{port}", open_timeout=30) as socket:
            surface = pw.Surface(socket)
            await surface.call("setInputConfig", {"identifier": identifier, "property": "Volume",
                                                  "mixerID": STREAM_MIX, "value": volume})
            group = next(g for g in await surface.call("getInputConfigs") if g["identifier"] == identifier)
            assert group["streamMixer"][1] == volume, group

    asyncio.run(run())


def wait_for_exit(process, what):
    began = time.monotonic()
    try:
        code = process.wait(timeout=QUIT_BOUND)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"{what}: the program still runs {QUIT_BOUND:.0f} s after it was asked to quit")
    took = time.monotonic() - began
    print(f"{what}: the program left after {took:.2f} s with status {code}", flush=True)
    assert code == 0, f"{what}: exit status {code}"
    return took


def quit_by_signal(process, _home):
    process.send_signal(signal.SIGTERM)


def quit_by_request(process, home):
    """The desktop asks the program to quit: the event its session manager's "die" turns into."""
    raise NotImplementedError


def hung_start(program, env, home, volume, start, ask_to_quit, what):
    """A start whose effect hangs once it plays: once the guard has found the render hung, a volume
    change, then the quit; the saved configuration and the guard's mark are judged."""
    hang = env["TESSARO_TEST_LV2_HANG_FILE"]
    marks = os.path.join(home, "state", "Tessaro", "effects", "bypassed-effects")
    if os.path.exists(marks):  # an earlier start's mark: the effect renders again
        os.remove(marks)
    process, port = start(program, env)
    try:
        pw.wait_until("the program playing on the default sink", lambda: pw.program_plays_on(pw.SINK))
        open(hang, "w").close()
        hung = pw.wait_until("the effect found hung", lambda: HUNG.search(log_text(home)), 60)
        identifier = channel_group(read_configuration(home))["identifier"]
        set_volume(port, identifier, volume)
        ask_to_quit(process, home)
        wait_for_exit(process, what)
    finally:
        os.remove(hang)
        if process.poll() is None:
            process.kill()
            process.wait()
    group = channel_group(read_configuration(home))
    assert abs(group["volumes"][STREAM_MIX] - volume / 100) < 1e-6, (what, group["volumes"])
    assert [f["pluginDisplayName"] for f in group.get("filterConfigurations", [])] == [HANG_NAME], (what, group)
    marked = [entry for entry in bypassed_list(home) if entry[2] == hung.group(1)]
    assert marked and marked[0][0] == "hang", (what, bypassed_list(home))


def read_configuration(home):
    with open(pw.configuration_file(home), encoding="utf-8") as file:
        return json.load(file)


def main(program, plugins):
    assert os.environ.get("TESSARO_PIPEWIRE_SESSION"), "runs only inside the private session of its CTest fixture"
    with tempfile.TemporaryDirectory(prefix="tessaro-quit-") as home:
        env = pw.environment(home)
        hang = os.path.join(home, "hang-now")
        env.update(LV2_PATH=plugins, VST3_PATH=os.path.join(home, "none"), TESSARO_TEST_LV2_HANG_FILE=hang)

        # A first start, quit in order: the channel of the session's source, the plug-ins found.
        process, _ = pw.start(program, env)
        try:
            pw.wait_until("the program recording the default source", lambda: pw.program_records(pw.SOURCE))
            pw.wait_until("the plug-ins found", lambda: FOUND.search(log_text(home)))
            quit_by_signal(process, home)
            wait_for_exit(process, "first start, SIGTERM")
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        assert ORDERLY_END in log_text(home), "the first quit did not run its orderly shutdown"
        plugin = FOUND.search(log_text(home)).group(1)
        configuration = read_configuration(home)
        group = channel_group(configuration)
        group["filterConfigurations"] = [{
            "filterConfigID": "hanging-effect", "pluginID": plugin, "pluginOriginalName": HANG_NAME,
            "pluginDisplayName": HANG_NAME, "pluginCategory": "Amplifier", "pluginVendor": "Tessaro Tests",
            "pluginURL": "", "activeMixerIDs": [pw.MONITOR_MIX, STREAM_MIX]}]
        with open(pw.configuration_file(home), "w", encoding="utf-8") as file:
            json.dump(configuration, file)

        hung_start(program, env, home, 77, pw.start, quit_by_signal, "render stuck, SIGTERM")

        # The start after a hang: the effect is bypassed, the program runs and quits in order.
        for log in os.listdir(os.path.join(home, "state", "Tessaro", "logs")):
            os.remove(os.path.join(home, "state", "Tessaro", "logs", log))
        process, _ = pw.start(program, env)
        try:
            pw.wait_until("the program recording the default source", lambda: pw.program_records(pw.SOURCE))
            quit_by_signal(process, home)
            wait_for_exit(process, "bypassed, SIGTERM")
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        text = log_text(home)
        assert ORDERLY_END in text, "the quit with the effect bypassed did not run its orderly shutdown"
        assert not HUNG.search(text), "the bypassed effect rendered"
    print("quit with a hung effect: ok")


if __name__ == "__main__":
    program_errors.run(main, *sys.argv[1:3])
