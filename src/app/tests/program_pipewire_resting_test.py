#!/usr/bin/env python3
"""The devices rest while nothing anybody hears or records needs them, end to end on the private
PipeWire session of scripts/pipewire-session.sh (CTest starts it around this test; the test
refuses to run without it). The program runs without a window (no level meters shown).

- The first start's own set-up (the session's source in a channel, muted in the monitor mix;
  nothing records "Tessaro Stream"): within 15 s neither the source nor the sink is "running" in
  pw-dump, while the program's streams stay linked to both.
- Within the session manager's suspend timer of a rest, the devices' ordinary events (the resting
  headphones unplugged, the resting microphone unplugged, a daemon outage) leave the session manager
  running (WirePlumber 0.4 crashes when its timer fires on a node that has gone); after each the
  devices are back and rest again.
- A second start, the channel unmuted at full volume in the stream mix only, 500 Hz played into
  the source: the channel unmuted in the monitor mix through the control surface wakes the source
  and the sink, which plays the tone within 1 s of the unmute's answer (a recorder of the sink's
  monitor, linked before); muted again, the microphone and the sink rest again. The same with the
  program's GUI thread kept busy meanwhile: requests queued before and after the unmute that it
  answers for seconds after it (the mixes' rest pass waits behind them).
- A client of the control surface hears the channel's level in its notifications: the microphone
  runs while one listens, and rests again once it leaves.
- 1 kHz played into the source now: a recorder linked to "Tessaro Stream" (it runs from its link
  on) hears the sine within 100 ms, nothing of the 500 Hz of before the rest, and the sine whole
  (no jump beyond the sine's own steps, no gap) after the mix's one step of its read; the microphone rests
  again when the recorder leaves, and a second recorder hears a new tone within 100 ms too.
- A start with the window, on an X server with a window manager (Xvfb, openbox): the channels'
  meters keep the source and the sink running while the window shows them (past the session
  manager's suspend timeout); the window minimized, both rest; restored, both run again. The
  screen is written as build/screenshots/resting-window.png."""
import asyncio
import json
import math
import os
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

import websockets

import program_errors
from program_desktop_test import Desktop
from program_pipewire_test import (MONITOR_MIX, SINK, SOURCE, Surface, channel, configuration_file, environment,
                                   link_ports, playing_into_source, program_plays_on, program_records,
                                   SUSPEND_TIMER, record_ports, session_manager_alive, set_volume, start, stop, tool,
                                   unlinked_recorder, wait_until)
from program_daemon_restart_test import restart_daemons
from program_virtual_devices_test import channel_level
from program_headphones_replug_test import HEADPHONES, node_id, plug_headphones, restore_microphone, unplug_headphones
from steady_measure import level_and_frequency

RATE = 48000
STREAM_MIX = "com.norvane.mix.stream"
SINE_HZ, SINE_AMPLITUDE = 1000, 0.25
BEFORE_HZ = 500  # what the microphone captured before it rested
SECOND_HZ = 1500  # what it captures for the second recorder
# A recorder of "Tessaro Stream" meets a step of the mix's read, as it does when the microphone
# never rested: the read is anchored once the woken input has run a whole cycle of its own, within
# the published node's first cycle, later on a loaded machine, and again there when the woken
# input's first cycles come late; and the first frames are the onset.
ANCHORS_WITHIN = 4800
ONSET = 64
WAKES_WITHIN = 0.100  # seconds from the recorder's link to the microphone's sound
UNMUTE_HEARD_WITHIN = 1.0  # seconds from the unmute's answer to its sound on the sink
BUSY_FOR = 3.0  # seconds the GUI thread answers requests after the unmute, where it is kept busy
RESTS_WITHIN = 15.0
PAST_THE_TIMER = SUSPEND_TIMER + 2.0  # the session manager's timer would have fired by then


def node_states(*names):
    dump, _ = json.JSONDecoder().raw_decode(tool("pw-dump").lstrip())
    states = {name: "-" for name in names}
    for item in dump:
        props = (item.get("info") or {}).get("props") or {}
        if item.get("type") == "PipeWire:Interface:Node" and props.get("node.name") in states:
            states[props["node.name"]] = item["info"].get("state")
    return states


def resting(*names):
    return all(state not in ("running", "-") for state in node_states(*names).values())


def running(*names):
    return all(state == "running" for state in node_states(*names).values())


def record_stream(folder, name, seconds):
    """A recorder of "Tessaro Stream" linked by hand, from the link on (32-bit float, one channel read)."""
    path = os.path.join(folder, name + ".wav")
    recorder = unlinked_recorder(name, path, rate=RATE)
    try:
        link_ports("NorvaneTessaroStreamIn", "capture_", name, "input_")
        time.sleep(seconds)
    finally:
        recorder.send_signal(signal.SIGINT)
        recorder.wait(timeout=30)
    raw = path + ".f32"
    tool("sox", path, "-t", "f32", raw)
    with open(raw, "rb") as file:
        data = file.read()
    return list(struct.unpack(f"<{len(data) // 4}f", data))[0::2]


def tone(samples, frequency):
    """The RMS of one frequency in the samples (Goertzel)."""
    w = 2 * math.pi * frequency / RATE
    coefficient, s1, s2 = 2 * math.cos(w), 0.0, 0.0
    for value in samples:
        s1, s2 = value + coefficient * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - coefficient * s1 * s2
    return math.sqrt(max(power, 0.0) * 2) / max(len(samples), 1)


def windowed(samples, frequency):
    """The level of one frequency in the samples under a Hann window (no leakage from a tone
    further than a few bins away, nor from a step at the window's edges)."""
    n = len(samples)
    return tone([v * (0.5 - 0.5 * math.cos(2 * math.pi * i / max(n - 1, 1))) for i, v in enumerate(samples)],
                frequency)


def arrival(left, frequency, window=256, hop=32):
    """The first frame of the first window where the tone has half its level at the end."""
    steady = windowed(left[-4096:], frequency)
    for at in range(0, len(left) - window, hop):
        if windowed(left[at:at + window], frequency) > steady / 2:
            return at
    raise AssertionError(f"{frequency} Hz never arrived")


def judge_wake(left):
    """The first sound's frame; the breaks of the sine after the read's anchoring window (a step
    beyond what the sine itself moves in a frame, twice over for the resamplers of the way) and its
    gaps (a run of silence); and the level of the tone the microphone captured before it rested,
    relative to the sine's, in the windows free of breaks (a break spreads the sine over every
    frequency, the 500 Hz bin too)."""
    first = next((at for at, value in enumerate(left) if abs(value) > 0.01), None)
    assert first is not None, "the recorder never heard the microphone"
    step = 2 * 2 * math.pi * SINE_HZ / RATE * SINE_AMPLITUDE
    breaks = [at for at in range(first + 1, len(left)) if abs(left[at] - left[at - 1]) > step]
    # Steady audio is judged after the anchoring window (gaps and stale audio from the first frame).
    jumps = [at for at in breaks if at > first + ANCHORS_WITHIN]
    silent, run = [], 0
    for at in range(first, len(left)):
        run = run + 1 if abs(left[at]) < 1e-4 else 0
        if run == 32:
            silent.append(at - 31)
    window, hop = 512, 128
    levels = [20 * math.log10(max(windowed(left[at:at + window], BEFORE_HZ), 1e-9) /
                              max(windowed(left[at:at + window], SINE_HZ), 1e-9))
              for at in range(first + ONSET, first + 4096 - window, hop)
              if not any(at - 4 <= b < at + window + 4 for b in breaks)]
    stale = max(levels) if levels else 0.0
    return first, jumps, silent, stale


def gui_thread_seconds(pid):
    """The CPU time the program's GUI (main) thread has used."""
    with open(f"/proc/{pid}/task/{pid}/stat", encoding="utf-8") as file:
        fields = file.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime, stime


async def unmute_while_busy(port, pid, busy_for):
    """The channel unmuted in the monitor mix through a new client; with busy_for, between two
    batches of requests that keep the GUI thread answering (the channel's effects bypassed and back
    in the stream mix), sized by its CPU time to take about busy_for seconds of it after the
    unmute, the first sent so that the unmute and the second wait behind it. When the unmute's answer came; the client leaves 2 s
    later, the GUI thread answering on."""
    async with websockets.connect(f"ws://127.0.0.1:{port}", open_timeout=30) as socket:
        surface = Surface(socket)
        group = channel(await surface.call("getInputConfigs"))

        async def send(requests, first_id):
            for number, request in enumerate(requests):
                await socket.send(json.dumps(dict(request, jsonrpc="2.0", id=first_id + number)))

        async def answer(request_id):
            while json.loads(await asyncio.wait_for(socket.recv(), 120)).get("id") != request_id:
                pass
            return time.monotonic()

        # The channel's effects bypassed and back in the stream mix (which nobody hears or records).
        bypasses = [{"method": "setFilterBypass", "params": {"identifier": group["identifier"], "mixerID": STREAM_MIX,
                                                             "value": value}} for value in (True, False)]
        before = after = 0
        if busy_for:
            used = gui_thread_seconds(pid)
            await send(bypasses * 100, 100)
            await answer(299)
            each = max((gui_thread_seconds(pid) - used) / 200, 1e-6)
            before, after = int(0.25 / each) + 1, min(int(busy_for / each) // 2 + 1, 100000)
            print(f"the GUI thread answers a bypass in {1e6 * each:.0f} us", flush=True)
        unmute = {"method": "setInputConfig", "params": {"identifier": group["identifier"], "property": "Mute",
                                                         "mixerID": MONITOR_MIX, "value": False}}
        requests = bypasses * before + [unmute] + bypasses * after
        answered = asyncio.ensure_future(answer(1000 + 2 * before))  # read while the rest is sent
        for at in range(0, len(requests), 100):
            await send(requests[at:at + 100], 1000 + at)
            await asyncio.sleep(0)
        answered = await answered
        await asyncio.sleep(2.0)  # the unmute's sound, then a second of it
        return answered


def unmute_heard(home, process, port, busy_for):
    """Seconds from the unmute's answer to the first sound of the microphone on the sink (a
    recorder of its monitor linked before), the CPU time the GUI thread went on using after the
    sound (sampled meanwhile), and the sound's level and frequency a second on."""
    path = os.path.join(home, "tessaro_test_unmute.wav")
    samples, sampling = [], threading.Event()

    def sample():
        while not sampling.wait(0.02):
            samples.append((time.monotonic(), gui_thread_seconds(process.pid)))

    recorder = unlinked_recorder("tessaro_test_unmute", path, rate=RATE)
    sampler = threading.Thread(target=sample)
    try:
        link_ports(SINK, "monitor_", "tessaro_test_unmute", "input_")
        linked = time.monotonic()
        sampler.start()
        answered = asyncio.run(unmute_while_busy(port, process.pid, busy_for))
        time.sleep(busy_for)
    finally:
        sampling.set()
        if sampler.is_alive():
            sampler.join()
        recorder.send_signal(signal.SIGINT)
        recorder.wait(timeout=30)
    raw = path + ".f32"
    tool("sox", path, "-t", "f32", raw)
    with open(raw, "rb") as file:
        data = file.read()
    left = struct.unpack(f"<{len(data) // 4}f", data)[0::2]
    after = int((answered - linked) * RATE)
    first = next((at for at in range(max(after - RATE // 2, 0), len(left)) if abs(left[at]) > 0.01), None)
    assert first is not None, "the sink never played the unmuted microphone"
    sounded = linked + first / RATE
    at_sound = next((used for at, used in samples if at >= sounded), samples[-1][1])
    level, frequency = level_and_frequency(path, first / RATE + 0.5, 1.0)
    return (first - after) / RATE, samples[-1][1] - at_sound, level, frequency


async def set_mute(port, muted):
    async with websockets.connect(f"ws://127.0.0.1:{port}", open_timeout=30) as socket:
        surface = Surface(socket)
        group = channel(await surface.call("getInputConfigs"))
        await surface.call("setInputConfig", {"identifier": group["identifier"], "property": "Mute",
                                              "mixerID": MONITOR_MIX, "value": muted})
        reported = channel(await surface.call("getInputConfigs"))["localMixer"]
        assert reported[0] == muted, reported


def unplug(name):
    tool("pw-cli", "destroy", node_id(name))
    wait_until(f"{name} gone", lambda: node_id(name) is None)


def configure_sink(name):
    tool("pw-metadata", "-n", "default", "0", "default.configured.audio.sink", f'{{ "name": "{name}" }}',
         "Spa:String:JSON")


# What happens to resting devices within the session manager's suspend timer: the sink the
# monitor mix rests on before the start, the event, what brings the devices back after it.
AFTER_A_REST = [
    ("the headphones unplugged", HEADPHONES, unplug_headphones, lambda: configure_sink(SINK)),
    ("the microphone unplugged", SINK, lambda: unplug(SOURCE), restore_microphone),
    ("a daemon outage", SINK, lambda: restart_daemons(0.5, 0, False), lambda: None),
]


async def levels_heard(port):
    """What a client of the control surface hears of the channel's level in the stream mix, and
    whether the program's microphone stream runs meanwhile."""
    async with websockets.connect(f"ws://127.0.0.1:{port}", open_timeout=30) as socket:
        surface = Surface(socket)
        group = channel(await surface.call("getInputConfigs"))
        level = await channel_level(surface, group["identifier"])
        return level, running("tessaro.input")


def main(program):
    assert os.environ.get("TESSARO_PIPEWIRE_SESSION"), "runs only inside the private session of its CTest fixture"
    with tempfile.TemporaryDirectory(prefix="tessaro-resting-") as home:
        env = environment(home)
        sine = os.path.join(home, "sine.wav")
        before = os.path.join(home, "before.wav")
        second = os.path.join(home, "second.wav")
        for path, frequency in ((sine, SINE_HZ), (before, BEFORE_HZ), (second, SECOND_HZ)):
            tool("sox", "-n", "-r", str(RATE), "-c", "2", "-b", "32", "-e", "floating-point", path, "synth", "120",
                 "sine", str(frequency), "vol", str(SINE_AMPLITUDE))

        # The first start rests once it is set up; its streams stay linked, inactive.
        process, _ = start(program, env)
        try:
            started = time.monotonic()
            wait_until("the program linked to the source and the sink",
                       lambda: program_plays_on(SINK) and program_records(SOURCE))
            wait_until("the source and the sink resting", lambda: resting(SOURCE, SINK), RESTS_WITHIN)
            rested = time.monotonic() - started
            time.sleep(6.0)  # and stay so, the session manager's suspend timeout (5 s) passed
            print(f"first start: the devices rest {rested:.1f} s after the start: "
                  f"{node_states(SOURCE, SINK, 'tessaro.input', 'tessaro.output')}", flush=True)
            assert resting(SOURCE, SINK), node_states(SOURCE, SINK)
            assert program_plays_on(SINK) and program_records(SOURCE), "the resting streams left their devices"
            stop(process)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

        # Each event within the suspend timer of a start's rest.
        for event, sink, act, restore in AFTER_A_REST:
            if sink == HEADPHONES:
                plug_headphones()
            process, _ = start(program, env)
            try:
                wait_until(f"the program linked to the source and {sink}",
                           lambda: program_plays_on(sink) and program_records(SOURCE))
                wait_until(f"the source and {sink} resting", lambda: resting(SOURCE, sink), RESTS_WITHIN)
                time.sleep(2.0)  # the devices rested a while, within the session manager's timer
                act()
                time.sleep(PAST_THE_TIMER)
                assert session_manager_alive(), f"the session manager ended after {event} (within 5 s of a rest)"
                assert process.poll() is None, f"the program ended after {event}"
                restore()
                wait_until(f"the program linked to the source and the sink after {event}",
                           lambda: program_plays_on(SINK) and program_records(SOURCE))
                wait_until(f"the source and the sink resting after {event}", lambda: resting(SOURCE, SINK),
                           RESTS_WITHIN)
                print(f"{event} within the suspend timer of a rest: the session manager lives on", flush=True)
                stop(process)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()

        path = configuration_file(home)
        with open(path, encoding="utf-8") as file:
            configuration = json.load(file)
        set_volume(configuration["configuration"]["inputs"], STREAM_MIX, 1.0)
        for output in configuration["configuration"]["outputs"]:
            output["volume"], output["muted"] = 1.0, False
        with open(path, "w", encoding="utf-8") as file:
            json.dump(configuration, file)

        process, port = start(program, env)
        try:
            wait_until("the source and the sink resting", lambda: resting(SOURCE, SINK), RESTS_WITHIN)
            # The channel heard in the monitor mix wakes the source and the sink, also while the
            # GUI thread is busy after the unmute.
            for when, busy_for in (("the GUI thread idle", 0.0), ("the GUI thread kept busy", BUSY_FOR)):
                with playing_into_source(before):
                    heard, busy, level, frequency = unmute_heard(home, process, port, busy_for)
                    print(f"monitor mix unmuted, {when}: heard on the sink {1000 * heard:.0f} ms after the "
                          f"unmute's answer; the GUI thread used {busy:.1f} s of CPU after it; {level:.1f} dBFS at "
                          f"{frequency:.0f} Hz", flush=True)
                    assert heard <= UNMUTE_HEARD_WITHIN, f"{when}: heard {1000 * heard:.0f} ms after the unmute"
                    # Heard while the GUI thread was busy, not once it had done.
                    assert busy_for == 0 or busy >= 1.0, f"the GUI thread used only {busy:.1f} s of CPU after the sound"
                    assert level > -30 and abs(frequency - BEFORE_HZ) < 20, (level, frequency)
                    asyncio.run(set_mute(port, True))
                wait_until("the microphone and the sink resting again", lambda: resting("tessaro.input", SINK),
                           RESTS_WITHIN)

            # A client of the control surface hears the microphone's level: it runs while one listens.
            with playing_into_source(before):
                level, source_ran = asyncio.run(levels_heard(port))
                print(f"the control surface's client hears the channel at {level:.3f}", flush=True)
            if level == 0:
                # On a loaded machine the test's player now and then stops feeding the source (the
                # source itself then records digital silence): the client asks again beside a new
                # player, whose source is recorded to show which failed.
                with playing_into_source(before):
                    time.sleep(1.0)
                    source = level_and_frequency(record_ports(home, SOURCE, "capture_", "tessaro_test_source", 2.0),
                                                 0.5, 1.0)[0]
                    level, source_ran = asyncio.run(levels_heard(port))
                    print(f"a new player: the source at {source:.1f} dBFS, the client hears the channel at "
                          f"{level:.3f}", flush=True)
            assert level > 0, "the control surface's level notifications say the resting microphone is silent"
            assert source_ran, "the microphone did not run for the control surface's level notifications"
            wait_until("the microphone and the sink resting without a client",
                       lambda: resting("tessaro.input", SINK), RESTS_WITHIN)

            # A recorder of "Tessaro Stream" wakes the microphone, a new tone playing into it now.
            with playing_into_source(sine):
                time.sleep(1.0)
                heard = record_stream(home, "tessaro_test_stream_recorder", 2.0)
                first, jumps, silent, stale = judge_wake(heard)
                print(f"Tessaro Stream recorded: the microphone heard {first} frames ({first * 1000 / RATE:.1f} ms) "
                      f"after the link; {len(jumps)} jumps and {len(silent)} gaps after; the tone of before the rest "
                      f"at {stale:.1f} dB", flush=True)
                assert first <= WAKES_WITHIN * RATE, f"the microphone came {first * 1000 / RATE:.1f} ms after the link"
                assert stale < -40, f"audio of before the rest: {stale:.1f} dB"
                assert not jumps, f"the sine breaks at frames {jumps[:10]} (it starts at {first})"
                assert not silent, f"the sine stops at frames {silent[:10]} (it starts at {first})"
                wait_until("the microphone resting again without a recorder", lambda: resting("tessaro.input"),
                           RESTS_WITHIN)
            # And again for a second recorder, another tone playing: the published node plays what
            # it kept of the first recorder's time first, so only the new tone's arrival is judged.
            with playing_into_source(second):
                time.sleep(1.0)
                arrived = arrival(record_stream(home, "tessaro_test_stream_recorder_2", 2.0), SECOND_HZ)
                print(f"Tessaro Stream, a second recorder: the microphone heard {arrived} frames "
                      f"({arrived * 1000 / RATE:.1f} ms) after the link", flush=True)
                assert arrived <= WAKES_WITHIN * RATE, f"the microphone came {arrived * 1000 / RATE:.1f} ms after the link"
            wait_until("the source and the sink resting again", lambda: resting(SOURCE, SINK), RESTS_WITHIN)
            stop(process)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

        window_keeps_running(program, home)


def window_keeps_running(program, home):
    os.makedirs(os.path.join(home, "desktop"), exist_ok=True)
    desktop = Desktop(os.path.join(home, "desktop"))
    try:
        env = dict(environment(home), DISPLAY=desktop.display, QT_QPA_PLATFORM="xcb", QT_XCB_GL_INTEGRATION="none")
        process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            windows = wait_until("the main window", lambda: desktop.windows(), 60)
            window, box = next(iter(windows.items()))
            wait_until("the program linked to the source and the sink",
                       lambda: program_plays_on(SINK) and program_records(SOURCE))
            time.sleep(6.0)  # past the session manager's suspend timeout
            shown = node_states(SOURCE, SINK)
            print(f"the window shown: {shown}", flush=True)
            desktop.judge("resting-window", box)
            assert running(SOURCE, SINK), f"the window's meters do not keep the devices running: {shown}"
            desktop.tool("xdotool", "windowminimize", "--sync", window)
            wait_until("the source and the sink resting with the window minimized", lambda: resting(SOURCE, SINK),
                       RESTS_WITHIN)
            desktop.tool("xdotool", "windowmap", "--sync", window)
            desktop.tool("xdotool", "windowactivate", window, check=False)
            wait_until("the source and the sink running with the window back", lambda: running(SOURCE, SINK))
            print("the window minimized: the devices rest; back: they run", flush=True)
            process.send_signal(signal.SIGTERM)
            assert process.wait(timeout=120) == 0
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    finally:
        desktop.close()


if __name__ == "__main__":
    program_errors.run(main, sys.argv[1])
