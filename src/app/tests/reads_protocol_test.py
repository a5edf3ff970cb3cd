#!/usr/bin/env python3
"""Judges the four describing reads of the control-surface service ("getMicrophoneConfig",
"getInputConfigs", "getOutputConfig", "getOutputs") with Python's websockets client against the
test host (ServiceTestHost.cpp) and its reads fixture."""
import asyncio
import base64
import os
import struct
import subprocess
import sys
import tempfile

import websockets

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from service_protocol_test import ALL, INTERFACE, LOCAL, SOLO, STREAM, Client, Host  # noqa: E402,F401


STREAM_UID = "NorvaneTessaroStreamOut"
FX_UID = "NorvaneTessaroMicrophoneFXOut"
AGGREGATE_UID = "com.norvane.tessaro.aggregateoutput"


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "PNG signature"
    return struct.unpack(">II", data[16:24])


async def microphones(host, client):
    mics = await client.result("getMicrophoneConfig")
    by_id = {m["identifier"]: m for m in mics}
    assert list(by_id) == [SOLO, INTERFACE, "Norvane Cirro Mini 3003"], list(by_id)
    solo = by_id[SOLO]
    expected = {"deviceType": 0, "gain": 0.5, "outputVolume": 0.75, "balance": 0.5, "isLowCutOn": True,
                "lowCutType": 1, "isPeakveilOn": False, "isGainLocked": False, "isMicMuted": False}
    for key, value in expected.items():
        assert solo[key] == value and type(solo[key]) is type(value), (key, solo[key])
    assert solo["name"] and isinstance(solo["name"], str)
    gain, volume = solo["gainLookup"], solo["outputVolumeLookup"]
    assert len(gain) == 41 and gain[0] == [0.0, 0.0] and gain[-1] == [1.0, 40.0], gain[:2]
    assert len(volume) == 61 and volume[0] == [0.0, -60.0] and volume[-1] == [1.0, 0.0], volume[-2:]
    assert all(isinstance(x, float) for pair in gain + volume for x in pair), "pairs are floating-point"
    interface = by_id[INTERFACE]
    assert interface["deviceType"] == 2 and interface["lowCutType"] == 2
    assert len(interface["gainLookup"]) == 76 and interface["gainLookup"][1] == [0.01333, 1.0]
    assert len(interface["outputVolumeLookup"]) == 61
    mini = by_id["Norvane Cirro Mini 3003"]
    assert mini["deviceType"] == 3 and len(mini["gainLookup"]) == 31 and mini["gainLookup"][4] == [0.134, 4.0]
    assert mini["outputVolumeLookup"] == volume, "the Solo's output-volume table"
    # The raw text: lookup pairs keep their decimal point.
    raw, _ = await client.call("getMicrophoneConfig", {"ignored": 1})
    assert raw["result"] == mics


async def inputs(host, client):
    groups = await client.result("getInputConfigs")
    ids = [g["identifier"] for g in groups]
    assert ids == ["Mic", "Interface", "Music", "Chat", "MiniMic", "Pair", "com.example.game"], ids
    by_id = {g["identifier"]: g for g in groups}
    mic = by_id["Mic"]
    assert mic["isCirroMicInput"] is True and mic["inputType"] == 5 and mic["isAvailable"] is True
    assert mic["inputs"] == [{"identifier": SOLO, "inputType": 1}], mic["inputs"]
    filters = [(f["filterID"], f["name"], f["isActive"]) for f in mic["filters"]]
    # The chain, then the microphone's default effects; "Vocara" reads its "Bypass" (no unit here: 0.0).
    assert filters == [("eq-1", "EQ", True), ("bare-1", "Gate", False), ("Vocara", "Vocara", False)], filters
    assert mic["filters"][0]["pluginID"] == "aufx/eq"
    assert mic["iconData"] == "", "a microphone has no application icon"
    assert mic["bgColor"].startswith("#") and len(mic["bgColor"]) == 7 and mic["bgColor"] == mic["bgColor"].lower()
    music = by_id["Music"]
    assert music["localMixer"] == [True, 50, True], music["localMixer"]
    assert music["streamMixer"][0] is False and music["streamMixer"][2] is False, music["streamMixer"]
    assert [(f["filterID"], f["isActive"]) for f in music["filters"]] == [("s-1", False)], "stream-only effect"
    assert "filters" not in by_id["Interface"], "no effect listed"
    assert "inputs" not in by_id["Chat"], "a group without members"
    pair = by_id["Pair"]
    assert pair["isCirroMicInput"] is False
    assert [m["inputType"] for m in pair["inputs"]] == [1, 3]
    game = by_id["com.example.game"]
    data = base64.b64decode(game["iconData"], validate=True)
    assert png_size(data) == (144, 144), png_size(data)
    with tempfile.NamedTemporaryFile(suffix=".png") as png:
        png.write(data)
        png.flush()
        assert subprocess.run(["pngcheck", "-q", png.name]).returncode == 0, "pngcheck accepts the icon"


async def outputs(host, client):
    config = await client.result("getOutputConfig")
    assert set(config) == {"localMixer", "streamMixer"}
    assert config["localMixer"] == [False, 100], config
    assert config["streamMixer"] == [False, 100], config

    listed = await client.result("getOutputs")
    local = [d["identifier"] for d in listed["outputs"]["localMixer"]]
    stream = [d["identifier"] for d in listed["outputs"]["streamMixer"]]
    assert "fx-out" in local, local
    assert STREAM_UID in stream and STREAM_UID not in local, (local, stream)
    assert FX_UID not in local and FX_UID not in stream, (local, stream)
    assert AGGREGATE_UID in local and AGGREGATE_UID not in stream, (local, stream)
    assert "internal-out" not in local + stream, "internal devices are not user-visible outputs"
    assert "default-out" not in local and "default-out" not in stream
    assert listed["systemDefaultOutput"] == "default-out"
    assert {"identifier": "hp", "name": "Headphones"} in listed["outputs"]["localMixer"]
    assert listed["selectedOutput"] == {"localMixer": "hp", "streamMixer": ""}, listed["selectedOutput"]

    assert await client.result("setSelectedOutput", {"mixerID": STREAM, "identifier": "speakers", "name": "Speakers"}) is None
    listed = await client.result("getOutputs")
    assert listed["selectedOutput"]["streamMixer"] == "speakers", listed["selectedOutput"]

    host.run("nostream")
    config = await client.result("getOutputConfig")
    assert config["streamMixer"] == [-1, -1] and config["localMixer"] == [False, 100], config
    listed = await client.result("getOutputs")
    assert set(listed) == {"outputs", "selectedOutput"} and set(listed["outputs"]) == {"localMixer"}, listed
    assert listed["selectedOutput"] == {"localMixer": "hp"}


async def scenario(host):
    async with websockets.connect(f"ws://127.0.0.1:{host.port}", open_timeout=30) as socket:
        client = Client(socket)
        host.run("reads")
        for step in (microphones, inputs, outputs):
            await step(host, client)
            print(f"{step.__name__}: ok", flush=True)


def main(program):
    with tempfile.TemporaryDirectory(prefix="tessaro-surface-reads-") as home:
        host = Host(program, home)
        try:
            asyncio.run(scenario(host))
        finally:
            host.close()
    print("control-surface describing reads: ok")


if __name__ == "__main__":
    main(sys.argv[1])
