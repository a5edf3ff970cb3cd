#!/usr/bin/env python3
"""The program's virtual devices as PipeWire nodes, end to end, against the private session of
scripts/pipewire-session.sh (CTest starts it around this test; the test refuses to run without
it).

First start: the default source becomes a channel (the microphone); the program publishes
"Tessaro Stream" and "Tessaro MicrophoneFX" as sources for other programs. The saved file then
gets a second channel, the application "pw-cat:Tone A" (captured through PipeWire), and known
levels: every channel at 0.5 in every mix, every mix's output at 1.0.

Second start, with "Tone A" playing a 440 Hz tone and a 1 kHz tone played into the source:
- the application's channel shows a level (the control surface's level notifications);
- the nodes carry the driver's names and UIDs, as sources (node.virtual);
- a program recording "Tessaro Stream" (pw-record) hears the application's 440 Hz and the
  microphone's 1 kHz, each at its level times the channel's gain (sox reads, one DFT bin
  per 100 ms block judges, their median within 1 dB); "Tessaro MicrophoneFX" carries the microphone channel;
- the application's channel muted in the stream mix: its tone leaves "Tessaro Stream" (the
  microphone stays), while the monitor mix still plays it on the sink;
- a second launch hands over to the running program and publishes no second set;
- after quit no node of ours is left; nor after the program is killed (kill -9)."""
import asyncio
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import math

import websockets

import program_errors
from steady_measure import tone_db
from program_pipewire_capture_test import play
from program_pipewire_test import (CHANNEL_VOLUME, GAIN_CURVE_EXPONENT, MONITOR_MIX, SINK, SOURCE, TONE_AMPLITUDE,
                                   Surface, environment, link_ports, links, program_records, set_volume, tool,
                                   wait_until, record_monitor, record_ports)

PUBLISHED_LINE = "Tessaro publishes its virtual devices on PipeWire"
STREAM_MIX, EFFECTS_MIX = "com.norvane.mix.stream", "com.norvane.mix.microphoneFX"
NODES = {"NorvaneTessaroStreamIn": "Tessaro Stream", "NorvaneTessaroMicrophoneFXIn": "Tessaro MicrophoneFX"}
APPLICATION, APPLICATION_TONE, MICROPHONE_TONE = "pw-cat:Tone A", 440, 1000
SFX_CHANNEL = "Tessaro SFX"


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


def unrecorded_sources_idle():
    """Both sources known to the daemon and neither running: the monitor mix plays on the sink
    meanwhile, but the graph runs a published source only while a program is linked to it."""
    states = {o["info"]["props"].get("node.name"): o["info"].get("state") for o in json.loads(tool("pw-dump"))
              if o.get("type") == "PipeWire:Interface:Node"}
    return all(name in states and states[name] != "running" for name in NODES) and states


def record_node(folder, node, name, seconds):
    """What a program recording the node hears."""
    return record_ports(folder, node, "capture_", name, seconds)


TONE_DB = 20 * math.log10(TONE_AMPLITUDE / math.sqrt(2))


def expected_level():
    return 20 * math.log10(TONE_AMPLITUDE / math.sqrt(2) * CHANNEL_VOLUME ** GAIN_CURVE_EXPONENT)


def steady_level(path, frequency):
    """The tone's level as most 100 ms blocks have it: a dropout now and then on a loaded machine
    (a stretch of silence in a cycle) does not move it, a wrong gain does."""
    return tone_db(path, frequency, 0.5, 2.0)


def judge(what, path, frequency, expected=None):
    expected = expected_level() if expected is None else expected
    level = steady_level(path, frequency)
    print(f"{what}: {level:.2f} dB at {frequency} Hz, expected {expected:.2f} dB", flush=True)
    assert abs(level - expected) < 1.0, (what, frequency, level)


def silent(what, path, frequency):
    level = steady_level(path, frequency)  # a dropout of another tone leaks into every bin
    print(f"{what}: {level:.2f} dB at {frequency} Hz, expected silence", flush=True)
    assert level < -70, (what, frequency, level)


async def channel_level(surface, channel, limit=20.0):
    """The channel's level in the stream mix, from the control surface's level notifications,
    once it is above zero (0 when it stays silent)."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        try:
            message = json.loads(await asyncio.wait_for(surface.socket.recv(), max(deadline - time.monotonic(), 0.1)))
        except asyncio.TimeoutError:
            break
        if message.get("method") != "realTimeChanges":
            continue
        for entry in message.get("params", {}).get("mixerList", []):
            if entry.get("identifier") == channel and entry["streamMixer"]["levelLeft"] > 0:
                return entry["streamMixer"]["levelLeft"]
    return 0


async def while_running(port, folder, microphone_tone, program, env):
    found = nodes()
    for name, description in NODES.items():
        assert len(found.get(name, [])) == 1, (name, list(found))
        listing = found[name][0]
        assert 'media.class = "Audio/Source"' in listing, listing
        properties = next(o["info"]["props"] for o in json.loads(tool("pw-dump"))
                          if o.get("type") == "PipeWire:Interface:Node" and
                          o.get("info", {}).get("props", {}).get("node.name") == name)
        assert properties.get("node.virtual") in (True, "true"), properties
        assert f'node.description = "{description}"' in listing, listing
    assert "NorvaneTessaroStreamOut" not in found and "NorvaneTessaroMicrophoneFXOut" not in found, list(found)
    print("unrecorded:", wait_until("the unrecorded sources idle", unrecorded_sources_idle), flush=True)

    async with websockets.connect(f"ws://127.0.0.1:{port}", open_timeout=30) as socket:
        surface = Surface(socket)
        groups = await surface.call("getInputConfigs")
        application = next(g for g in groups if g["identifier"] == APPLICATION or
                           any(i["identifier"] == APPLICATION for i in g.get("inputs", [])))
        level = await channel_level(surface, application["identifier"])
        print(f"the application's channel level in the stream mix: {level}", flush=True)
        assert level > 0, "the captured application shows no level in its channel"
        player = subprocess.Popen(["pw-play", "-P", '{ node.name = "tessaro_test_player" node.autoconnect = false }',
                                   microphone_tone], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            link_ports("tessaro_test_player", "output_", SOURCE, "input_")
            time.sleep(1.0)
            stream = record_node(folder, "NorvaneTessaroStreamIn", "tessaro_test_stream", 3.0)
            judge("Tessaro Stream, the application", stream, APPLICATION_TONE)
            judge("Tessaro Stream, the microphone", stream, MICROPHONE_TONE)
            effects = record_node(folder, "NorvaneTessaroMicrophoneFXIn", "tessaro_test_effects", 3.0)
            # That mix takes its channels at unity, whatever their volume in the stream mix.
            judge("Tessaro MicrophoneFX, the microphone", effects, MICROPHONE_TONE, TONE_DB)
            silent("Tessaro MicrophoneFX, the application", effects, APPLICATION_TONE)

            await surface.call("setInputConfig", {"identifier": application["identifier"], "property": "Mute",
                                                  "mixerID": STREAM_MIX, "value": True})
            time.sleep(1.0)
            muted = record_node(folder, "NorvaneTessaroStreamIn", "tessaro_test_stream_muted", 3.0)
            heard = record_monitor(folder, "tessaro_test_monitor", 3.0)
        finally:
            player.kill()
            player.wait()
        silent("Tessaro Stream with the application muted in it", muted, APPLICATION_TONE)
        judge("Tessaro Stream with the application muted in it, the microphone", muted, MICROPHONE_TONE)
        judge("the monitor mix on the sink meanwhile, the application", heard, APPLICATION_TONE)
        wait_until("the sources idle again once their recorders have left", unrecorded_sources_idle)

    # A second launch hands over to this one and ends; the daemon keeps one set.
    second = subprocess.run([program, "--run-in-background"], env=env, capture_output=True, text=True, timeout=120)
    assert PUBLISHED_LINE not in second.stdout, second.stdout
    assert sorted(ours()) == sorted(NODES), ours()


def run_once(program, env, then):
    process, port = start(program, env)
    try:
        wait_until("the program recording the default source", lambda: program_records(SOURCE))
        wait_until("the virtual devices in the daemon", lambda: sorted(ours()) == sorted(NODES))
        then(process, port)
    finally:
        if process.poll() is None:
            # Quit as a user would first: the log then keeps what the mixes' rings counted.
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def microphone_tone_file(home):
    """60 s of the microphone's tone, to play into the source."""
    path = os.path.join(home, "microphone.wav")
    tool("sox", "-n", "-r", "48000", "-c", "2", "-b", "32", "-e", "floating-point", path, "synth", "60",
         "sine", str(MICROPHONE_TONE), "vol", str(TONE_AMPLITUDE))
    return path


def first_start(program, env, home):
    """The first start's saved file: its path and its contents with every output at 1.0."""
    run_once(program, env, lambda process, port: stop(process))
    assert ours() == [], ours()
    path = os.path.join(home, "data", "Norvane", "Tessaro", "MixerConfiguration.json")
    with open(path, encoding="utf-8") as file:
        configuration = json.load(file)
    for output in configuration["configuration"]["outputs"]:
        output["volume"], output["muted"] = 1.0, False
    return path, configuration


def main(program):
    assert os.environ.get("TESSARO_PIPEWIRE_SESSION"), "runs only inside the private session of its CTest fixture"
    with tempfile.TemporaryDirectory(prefix="tessaro-virtual-") as home:
        env = environment(home)
        microphone_tone = microphone_tone_file(home)
        path, configuration = first_start(program, env, home)
        # The hosted devices answer every query of a normal start: nothing failed on standard error.
        failed = [line for line in program_errors.last_text().splitlines() if "failed" in line.lower()]
        assert not failed, failed
        inputs = configuration["configuration"]["inputs"]
        # The microphone-effects mix takes our own microphones and the SFX channel: a source of
        # the desktop reaches it in the SFX channel.
        microphone = next(g for g in inputs if any(i["identifier"] == SOURCE for i in g.get("inputs", [])))
        microphone["identifier"] = SFX_CHANNEL
        inputs.append({"identifier": APPLICATION, "name": "Tone A", "nodeType": 3, "mutedMixerIDs": [],
                       "volumes": {}})
        for mix in (MONITOR_MIX, STREAM_MIX, EFFECTS_MIX):
            set_volume(inputs, mix, CHANNEL_VOLUME)
        with open(path, "w", encoding="utf-8") as file:
            json.dump(configuration, file)
        print("first start: ok", flush=True)

        application = play(home, "Tone A", APPLICATION_TONE)
        try:
            def second_start(process, port):
                wait_until("Tone A linked to the capture",
                           lambda: any(a.startswith("pw-play:") and b.startswith("tessaro.capture:")
                                       for a, b in links()))
                asyncio.run(while_running(port, home, microphone_tone, program, env))
                stop(process)
            run_once(program, env, second_start)
        finally:
            application.kill()
            application.wait()
        assert ours() == [], ours()
        print("after quit: no node of ours", flush=True)

        # A crash: the daemon drops the nodes with the connection.
        def crash(process, port):
            process.send_signal(signal.SIGKILL)
            process.wait()
        run_once(program, env, crash)
        wait_until("the nodes gone after kill -9", lambda: ours() == [], limit=15.0)
        print("after kill -9: no node of ours", flush=True)
    print("virtual devices on PipeWire: ok")


if __name__ == "__main__":
    program_errors.run(main, sys.argv[1])
