#!/usr/bin/env python3
"""The program's virtual devices as PipeWire nodes, end to end, against the private session of
scripts/pipewire-session.sh (CTest starts it around this test; the test refuses to run without
it).

First start: the default source becomes a channel; the program publishes "Tessaro Stream" and
"Tessaro MicrophoneFX" as sources for other programs. The saved file then gets known levels:
the channel at 0.5 in every mix, every mix's output at 1.0.

Second start:
- the nodes carry the driver's names and UIDs, as sources (node.virtual);
- a 1 kHz tone played into the channel's source is recorded (pw-record) from "Tessaro Stream" and
  from "Tessaro MicrophoneFX" at its frequency and at its level times the channel's gain (sox
  judges, within 1 dB);
- the channel muted in the stream mix: silence from "Tessaro Stream", while the monitor mix
  still plays it;
- a second launch hands over to the running program and publishes no second set;
- after quit no node of ours is left; nor after the program is killed (kill -9)."""
import asyncio
import os
import signal
import subprocess
import sys
import tempfile
import time
import math

import websockets

import program_errors
from program_pipewire_test import (CHANNEL_VOLUME, GAIN_CURVE_EXPONENT, MONITOR_MIX, SINK, SOURCE, TONE_AMPLITUDE,
                                   Surface, environment, link_ports, program_plays_on, program_records, set_volume,
                                   stat, tool, wait_until, record_monitor)

PUBLISHED_LINE = "Tessaro publishes its virtual devices on PipeWire"
STREAM_MIX, EFFECTS_MIX = "com.norvane.mix.stream", "com.norvane.mix.microphoneFX"
NODES = {"NorvaneTessaroStreamIn": "Tessaro Stream", "NorvaneTessaroMicrophoneFXIn": "Tessaro MicrophoneFX"}


def start(program, env, expect_published=True):
    command = [program, "--run-in-background"]
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=program_errors.stderr_file(command),
                               text=True)
    port, published = None, False
    for line in process.stdout:
        print("program:", line.rstrip(), flush=True)
        published = published or PUBLISHED_LINE in line
        if "the control surface listens on ws://127.0.0.1:" in line:
            port = int(line.rsplit(":", 1)[1])
            break
    assert port is not None, "headless line missing"
    assert published == expect_published, "published line" + (" missing" if expect_published else " shown")
    return process, port


def stop(process):
    process.send_signal(signal.SIGTERM)
    assert process.wait(timeout=120) == 0


def nodes():
    """node.name -> the node's listing, for every node of `pw-cli ls Node`."""
    found = {}
    for chunk in tool("pw-cli", "ls", "Node").split("\tid ")[1:]:
        for line in chunk.splitlines():
            line = line.strip()
            if line.startswith("node.name = "):
                found.setdefault(line.split("=", 1)[1].strip().strip('"'), []).append(chunk)
    return found


def ours():
    return [name for name in nodes() if name.startswith("NorvaneTessaro")]


def record_node(folder, node, name, seconds):
    """What a program recording the node hears (linked by hand: the session manager would pick)."""
    path = os.path.join(folder, name + ".wav")
    recorder = subprocess.Popen(["pw-record", "-P", f'{{ node.name = "{name}" node.autoconnect = false }}',
                                 "--format", "f32", "--rate", "48000", "--channels", "2", path],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        link_ports(node, "capture_", name, "input_")
        time.sleep(seconds)
    finally:
        recorder.send_signal(signal.SIGINT)
        recorder.wait(timeout=30)
    return path


def expected_level():
    return 20 * math.log10(TONE_AMPLITUDE / math.sqrt(2) * CHANNEL_VOLUME ** GAIN_CURVE_EXPONENT)


def judge(what, path):
    level, frequency = stat(path, 0.5, 2.0)
    print(f"{what}: {level:.2f} dBFS at {frequency:.0f} Hz, expected {expected_level():.2f} dBFS at 1000 Hz",
          flush=True)
    assert abs(level - expected_level()) < 1.0, (what, level)
    assert abs(frequency - 1000) < 20, (what, frequency)


async def while_running(port, folder, tone, program, env):
    found = nodes()
    for name, description in NODES.items():
        assert len(found.get(name, [])) == 1, (name, list(found))
        listing = found[name][0]
        assert 'media.class = "Audio/Source"' in listing, listing
        assert f'node.description = "{description}"' in listing, listing
    assert "NorvaneTessaroStreamOut" not in found and "NorvaneTessaroMicrophoneFXOut" not in found, list(found)

    async with websockets.connect(f"ws://127.0.0.1:{port}", open_timeout=30) as socket:
        surface = Surface(socket)
        groups = await surface.call("getInputConfigs")
        group = next(g for g in groups if any(i["identifier"] == SOURCE for i in g.get("inputs", [])))
        player = subprocess.Popen(["pw-play", "-P", '{ node.name = "tessaro_test_player" node.autoconnect = false }',
                                   tone], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            link_ports("tessaro_test_player", "output_", SOURCE, "input_")
            time.sleep(1.0)
            judge("Tessaro Stream", record_node(folder, "NorvaneTessaroStreamIn", "tessaro_test_stream", 3.0))
            judge("Tessaro MicrophoneFX",
                  record_node(folder, "NorvaneTessaroMicrophoneFXIn", "tessaro_test_effects", 3.0))

            await surface.call("setInputConfig", {"identifier": group["identifier"], "property": "Mute",
                                                  "mixerID": STREAM_MIX, "value": True})
            time.sleep(1.0)
            muted = record_node(folder, "NorvaneTessaroStreamIn", "tessaro_test_stream_muted", 2.0)
            heard = record_monitor(folder, "tessaro_test_monitor", 3.0)
        finally:
            player.kill()
            player.wait()
        silence, _ = stat(muted, 0.5, 1.0)
        print(f"stream mix muted: {silence:.2f} dBFS", flush=True)
        assert silence < -80, silence
        judge("monitor mix with the stream mix muted", heard)

    # A second launch hands over to this one and ends; the daemon keeps one set.
    second = subprocess.run([program, "--run-in-background"], env=env, capture_output=True, text=True, timeout=120)
    assert PUBLISHED_LINE not in second.stdout, second.stdout
    assert sorted(ours()) == sorted(NODES), ours()


def main(program):
    assert os.environ.get("TESSARO_PIPEWIRE_SESSION"), "runs only inside the private session of its CTest fixture"
    with tempfile.TemporaryDirectory(prefix="tessaro-virtual-") as home:
        env = environment(home)
        tone = os.path.join(home, "tone.wav")
        tool("sox", "-n", "-r", "48000", "-c", "2", "-b", "32", "-e", "floating-point", tone, "synth", "30", "sine",
             "1000", "vol", str(TONE_AMPLITUDE))

        process, _ = start(program, env)
        try:
            wait_until("the program recording the default source", lambda: program_records(SOURCE))
            wait_until("the virtual devices in the daemon", lambda: sorted(ours()) == sorted(NODES))
            stop(process)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        assert ours() == [], ours()
        path = os.path.join(home, "data", "Norvane", "Tessaro", "MixerConfiguration.json")
        with open(path, encoding="utf-8") as file:
            configuration = __import__("json").load(file)
        for output in configuration["configuration"]["outputs"]:
            output["volume"], output["muted"] = 1.0, False
        inputs = configuration["configuration"]["inputs"]
        for mix in (MONITOR_MIX, STREAM_MIX, EFFECTS_MIX):
            set_volume(inputs, mix, CHANNEL_VOLUME)
        with open(path, "w", encoding="utf-8") as file:
            __import__("json").dump(configuration, file)
        print("first start: ok", flush=True)

        process, port = start(program, env)
        try:
            wait_until("the program recording the default source", lambda: program_records(SOURCE))
            wait_until("the virtual devices in the daemon", lambda: sorted(ours()) == sorted(NODES))
            asyncio.run(while_running(port, home, tone, program, env))
            stop(process)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        wait_until("no node of ours after quit", lambda: ours() == [])
        print("quit: ok", flush=True)

        # A crash: the nodes belong to the program's connection and leave with it.
        process, _ = start(program, env)
        try:
            wait_until("the virtual devices in the daemon", lambda: sorted(ours()) == sorted(NODES))
            process.send_signal(signal.SIGKILL)
            process.wait(timeout=30)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        wait_until("no node of ours after kill -9", lambda: ours() == [])
        print("kill -9: ok", flush=True)
    print("virtual devices on PipeWire: ok")


if __name__ == "__main__":
    program_errors.run(main, sys.argv[1])
