#!/usr/bin/env python3
"""Judges the control-surface service with Python's websockets client against the test host
(ServiceTestHost.cpp): the methods, the change methods and what they change (read back from the
host and from the saved MixerConfiguration.json), the notifications of the observer hub, and the
level and foreground senders, which the test drives through the host."""
import asyncio
import json
import os
import random
import subprocess
import sys
import tempfile

import websockets

SOLO = "Norvane Cirro Solo 1001"
INTERFACE = "Norvane Cirro Interface 2002"
LOCAL = "com.norvane.mix.local"
STREAM = "com.norvane.mix.stream"
FX = "com.norvane.mix.microphoneFX"
ALL = "com.norvane.mix.all"


class Host:
    def __init__(self, program, home):
        env = dict(os.environ)
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"), QT_QPA_PLATFORM="offscreen")
        port = random.randrange(20000, 40000)
        self.process = subprocess.Popen([program, str(port)], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, bufsize=1)
        line = self.process.stdout.readline()
        assert line.startswith("PORT "), f"no port line: {line!r}"
        self.port = int(line.split()[1])

    def run(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline().rstrip("\n")
        assert line.startswith("ok"), f"{command}: {line!r}"
        return line[3:]

    def dump(self):
        return json.loads(self.run("dump"))

    def close(self):
        if self.process.poll() is None:
            try:
                self.run("quit")
            except (AssertionError, BrokenPipeError):
                pass
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Client:
    def __init__(self, socket):
        self.socket = socket
        self.next_id = 100

    async def call(self, method, params=None, with_params=True):
        """Sends a request and returns (response, notifications received before it)."""
        self.next_id += 1
        request = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if with_params:
            request["params"] = params
        await self.socket.send(json.dumps(request))
        notifications = []
        while True:
            message = json.loads(await asyncio.wait_for(self.socket.recv(), 20))
            if message.get("id") == self.next_id:
                return message, notifications
            assert "id" not in message, f"unexpected response {message}"
            notifications.append(message)

    async def result(self, method, params=None, **kwargs):
        response, _ = await self.call(method, params, **kwargs)
        assert "result" in response, response
        return response["result"]

    async def notifications(self):
        """What arrived before a request posted to the GUI thread is answered."""
        _, notes = await self.call("getForegroundAppGroupIdentifier")
        return notes


def close(a, b):
    return abs(a - b) < 1e-6


async def methods(host, client):
    # The exact answer text of "getApplicationInfo".
    await client.socket.send('{"jsonrpc":"2.0","id":3,"method":"getApplicationInfo"}')
    text = await asyncio.wait_for(client.socket.recv(), 20)
    assert text == ('{"id":3,"jsonrpc":"2.0","result":{"appID":"nvts","appName":"Norvane Tessaro",'
                    '"interfaceRevision":"7"}}'), text

    # Switching the monitored mix and back; the switch requests a save.
    assert await client.result("getSwitchState") == {"value": LOCAL}
    response, notes = await client.call("switchOutput")
    assert response == {"id": client.next_id, "jsonrpc": "2.0", "result": None}, response
    assert host.run("pending") == "1"
    assert {"jsonrpc": "2.0", "method": "outputSwitched", "params": {"value": STREAM}} in notes, notes
    assert await client.result("getSwitchState") == {"value": STREAM}
    assert await client.result("switchOutput") is None
    assert await client.result("getSwitchState") == {"value": LOCAL}
    host.run("save")

    # "getFilterConfig": unknown group, unknown effect, an effect with and without state and plug-in.
    cases = [
        ({"identifier": "Nobody", "filterID": "eq-1"}, None),
        ({"identifier": "Mic", "filterID": "nope"}, None),
        ({"identifier": "Mic", "filterID": "eq-1"},
         [{"getPluginFilePath": "/plugins/EQ.component", "getPluginState": [1, 2, 255]}]),
        ({"identifier": "Mic", "filterID": "bare-1"}, [{"getPluginState": []}]),
        (["Mic", "eq-1"], None),  # params that are not an object count as missing
        ("Mic", None),
    ]
    for params, expected in cases:
        assert await client.result("getFilterConfig", params) == expected, params
    assert await client.result("getFilterConfig", with_params=False) is None

    assert await client.result("getForegroundAppGroupIdentifier") == {"identifier": "", "name": ""}


async def changes(host, client):
    def settings(group="Mic"):
        return host.dump()["groups"][group]["settings"]

    async def mic(params):
        params = dict(params)
        params.setdefault("identifier", SOLO)
        assert await client.result("setMicrophoneConfig", params) is None

    # Gain and output volume: engine values, clamped; an equal value or a missing one changes nothing.
    await mic({"property": "gain", "value": 0.5004})
    assert close(settings()["gain"], 0.5) and host.run("pending") == "0"
    await mic({"property": "gain"})
    await mic({"property": "gain", "value": "0.1"})
    assert close(settings()["gain"], 0.5) and host.run("pending") == "0"
    await mic({"property": "gain", "value": 0.25})
    assert close(settings()["gain"], 0.25) and host.run("pending") == "1"
    await mic({"property": "gain", "value": 2.0})
    assert close(settings()["gain"], 1.0)
    await mic({"property": "gain", "value": -10, "isAdjustVolume": True})  # slider steps: 100 - 10
    assert close(settings()["gain"], 0.9)
    await mic({"property": "outputVolume", "value": 30, "isAdjustVolume": True})  # 75 + 30, clamped
    assert close(settings()["outputVolume"], 1.0)

    # Balance: slider values, the fraction cut toward zero, clamped; an adjustment in steps.
    for value, expected in [(30.9, 0.3), (150, 1.0), (-5, 0.0), (50, 0.5)]:
        await mic({"property": "balance", "value": value})
        assert close(settings()["balance"], expected), (value, settings())
    await mic({"property": "balance", "value": -10, "isAdjustVolume": True})
    assert close(settings()["balance"], 0.4)

    # Switches: the mute inverts whatever the value says; an adjustment of a switch does nothing.
    before = settings()["mute"]
    await mic({"property": "Microphone Mute", "value": False})
    assert settings()["mute"] != before
    await mic({"property": "Microphone Mute", "value": True, "isAdjustVolume": True})
    assert settings()["mute"] != before
    await mic({"property": "Microphone Mute"})
    assert settings()["mute"] == before
    await mic({"property": "XLR Low Cut Type", "identifier": INTERFACE})
    assert settings("Interface")["lowCutType"] == 0
    await mic({"property": "XLR Low Cut Type"})  # not an interface
    assert settings()["lowCutType"] == 1
    host.run("save")

    # Output level and mute.
    async def output(params):
        assert await client.result("setOutputConfig", params) is None

    outputs = lambda: host.dump()["outputs"]
    await output({"mixerID": LOCAL, "property": "Output Level", "value": 70})
    assert close(outputs()[LOCAL]["volume"], 0.7)
    await output({"mixerID": LOCAL, "property": "Output Level", "value": 50.0})
    assert close(outputs()[LOCAL]["volume"], 0.5)
    await output({"mixerID": LOCAL, "property": "Output Level"})  # a malformed request never mutes
    assert close(outputs()[LOCAL]["volume"], 0.5)
    await output({"mixerID": ALL, "property": "Output Level", "value": 40})
    assert close(outputs()[STREAM]["volume"], 0.4) and close(outputs()[LOCAL]["volume"], 0.5)
    await output({"mixerID": ALL, "property": "Output Mute", "value": True})
    assert outputs()[LOCAL]["muted"] and outputs()[STREAM]["muted"]
    await output({"mixerID": ALL, "property": "Output Mute", "value": False})

    # Input volume and mute; "all" means the monitor and stream mixes, never the effects mix.
    async def channel(params):
        assert await client.result("setInputConfig", dict(params, identifier="Music")) is None

    music = lambda: host.dump()["groups"]["Music"]
    fx_volume = music()["volume"][FX]
    await channel({"property": "Volume", "mixerID": LOCAL, "value": 50})
    assert close(music()["volume"][LOCAL], 0.5)
    await channel({"property": "Volume", "mixerID": ALL, "value": 30})
    assert close(music()["volume"][LOCAL], 0.3) and close(music()["volume"][STREAM], 0.3)
    assert close(music()["volume"][FX], fx_volume)
    await channel({"property": "Volume", "mixerID": LOCAL, "value": "80"})
    assert close(music()["volume"][LOCAL], 0.3)
    await channel({"property": "Mute", "mixerID": ALL, "value": True})
    assert music()["muted"][LOCAL] and music()["muted"][STREAM] and not music()["muted"][FX]
    assert await client.result("setInputConfig", "Music") is None  # params not an object: nothing

    # Selected outputs.
    assert await client.result("setSelectedOutput",
                               {"mixerID": STREAM, "identifier": "speakers", "name": "Speakers"}) is None
    assert outputs()[STREAM]["secondary"] == "speakers"
    host.run("save")
    assert await client.result("setSelectedOutput", {"mixerID": FX, "identifier": "hp"}) is None
    assert outputs()[STREAM]["secondary"] == "speakers" and host.run("pending") == "1"

    # Effects: switched off in the monitor and stream mixes, all bypassed in both.
    assert await client.result("setFilter", {"identifier": "Mic", "filterID": "eq-1", "value": False}) is None
    assert host.dump()["groups"]["Mic"]["filters"]["eq-1"] == [FX]
    # The microphone's default effects: only the two known ones of a microphone channel.
    response, notes = await client.call("setFilter", {"identifier": "Mic", "filterID": "Vocara", "value": True})
    notes += await client.notifications()
    assert response["result"] is None
    assert {"jsonrpc": "2.0", "method": "filterChanged",
            "params": {"filterID": "Vocara", "identifier": "Mic", "value": True}} in notes, notes
    for params in ({"identifier": "Music", "filterID": "Vocara", "value": True},
                   {"identifier": "Mic", "filterID": "Other", "value": True}):
        response, notes = await client.call("setFilter", params)
        notes += await client.notifications()
        assert response["result"] is None and notes == [], (params, notes)
    assert await client.result("setFilterBypass", {"identifier": "Mic", "mixerID": ALL, "value": True}) is None
    bypassed = host.dump()["groups"]["Mic"]["bypassed"]
    assert bypassed[LOCAL] and bypassed[STREAM] and not bypassed[FX], bypassed

    # The saved file holds the changes.
    host.run("save")
    with open(host.run("path"), encoding="utf-8") as file:
        saved = json.load(file)
    text = json.dumps(saved)
    assert "speakers" in text, "secondary output missing from the saved file"


async def add_input(host, client):
    host.run("front com.example.chat")  # plays no audio
    response, notes = await client.call("addInput", {"identifier": "Chat"})
    assert response["result"] == {"value": False} and notes == [], (response, notes)
    host.run("front com.example.editor")
    response, notes = await client.call("addInput", {"identifier": "Chat"})
    notes += await client.notifications()
    assert response["result"] == {"value": True}, response
    assert {"jsonrpc": "2.0", "method": "inputsChanged"} in notes, notes
    assert host.dump()["groups"]["Chat"]["members"] == ["com.example.editor"]


async def notifications(host, client):
    cases = [
        ("addInput", [("inputsChanged", None)]),
        ("moveInput", [("inputsChanged", None)]),
        ("removeInput", [("inputsChanged", None)]),
        ("inputToInput", [("inputsChanged", None)]),
        ("volume", [("inputVolumeChanged", {"identifier": "Music", "mixerID": STREAM, "value": 26})]),
        ("mute", [("inputMuteChanged", {"identifier": "Music", "mixerID": LOCAL, "value": True})]),
        ("name", [("inputNameChanged", {"identifier": "Music", "value": "Tunes"})]),
        ("enable", [("inputEnabled", {"identifier": "Music"})]),
        ("enableMember", []),
        ("disable", [("inputDisabled", {"identifier": "Music"})]),
        ("hardwareGain", [("microphoneConfigChanged", {"identifier": SOLO, "property": "Microphone Gain"})]),
        ("hardwareLowCutType", [("microphoneConfigChanged",
                                 {"identifier": INTERFACE, "property": "XLR Low Cut Type", "value": 0})]),
        ("hardwareColour", []),
        ("outputs", [("outputsChanged", None)]),
        ("loaded", [("profileChanged", None)]),
        ("mixOutput", [("selectedOutputChanged", {"identifier": "speakers", "mixerID": STREAM})]),
        ("outputVolume", [("outputVolumeChanged", {"identifier": "hp", "mixerID": LOCAL, "value": 50})]),
        ("outputMute", [("outputMuteChanged", {"mixerID": STREAM, "value": True})]),
        ("monitor", [("outputSwitched", {"value": LOCAL})]),
        ("filterState", [("filterChanged", {"filterID": "eq-1", "identifier": "Mic", "value": False})]),
        ("bypass", [("filterBypassStateChanged", {"identifier": "Mic", "mixerID": STREAM, "value": True})]),
        ("filterAdded", [("filterAdded", {"filterID": "eq-1", "identifier": "Mic", "isActive": False, "name": "EQ",
                                          "pluginFilePath": "/plugins/EQ.component", "pluginID": "aufx/eq"})]),
        ("filterAddedNoPlugin", [("filterAdded", {"filterID": "bare-1", "identifier": "Mic", "isActive": False,
                                                  "name": "Gate", "pluginID": "aufx/missing"})]),
        ("filterAddedUnknown", []),
        ("filterMoved", [("filterPositionChanged", {"filterID": "eq-1", "identifier": "Mic", "value": [2, 0]})]),
        ("filterRemoved", [("filterRemoved", {"filterID": "eq-1", "identifier": "Mic"})]),
    ]
    for callback, expected in cases:
        host.run(f"cb {callback}")
        notes = await client.notifications()
        got = [(n["method"], n.get("params")) for n in notes]
        if callback == "hardwareGain":  # the stored gain, unconverted
            assert len(got) == 1 and got[0][0] == "microphoneConfigChanged", got
            params = dict(got[0][1])
            assert isinstance(params.pop("value"), float)
            got = [(got[0][0], params)]
        assert got == expected, (callback, got)
        for note in notes:
            assert note["jsonrpc"] == "2.0" and "id" not in note, note


async def levels(host, client):
    host.run(f"level {SOLO} 0.7 0.7")
    host.run(f"level {INTERFACE} 0.5 0.5")
    host.run("level com.example.player 0.8 0.6")
    host.run(f"outlevel {LOCAL} 0.25 0.25")
    host.run("tick")
    notes = await client.notifications()
    assert [n["method"] for n in notes] == ["realTimeChanges"], notes
    params = notes[0]["params"]
    assert params["identifier"] == "hp"
    assert params["localMixer"] == {"levelLeft": 0.25, "levelRight": 0.25}
    assert params["streamMixer"] == {"levelLeft": 0.0, "levelRight": 0.0}
    # The last microphone channel's raw levels; microphone channels are listed under the microphone.
    assert params["microphoneLevel"] == {"levelLeft": 0.5, "levelRight": 0.5}, params
    entries = {entry["identifier"]: entry for entry in params["mixerList"]}
    assert [entry["identifier"] for entry in params["mixerList"]] == [SOLO, INTERFACE, "Music", "Chat"], entries
    assert entries["Chat"]["localMixer"] == {"levelLeft": 0.0, "levelRight": 0.0}
    music = entries["Music"]
    dumped = host.dump()["groups"]["Music"]["volume"]
    assert close(music["localMixer"]["levelLeft"], 0.8 * dumped[LOCAL]), music
    assert close(music["streamMixer"]["levelRight"], 0.6 * dumped[STREAM]), music

    host.run(f"level {INTERFACE} 0.505 0.5")
    host.run("tick")
    assert await client.notifications() == []
    host.run(f"level {INTERFACE} 0.52 0.5")
    host.run("tick")
    notes = await client.notifications()
    assert len(notes) == 1 and notes[0]["params"]["microphoneLevel"]["levelLeft"] == 0.52, notes
    host.run("tick 100")  # a silent (unchanging) mixer sends nothing
    assert await client.notifications() == []


async def foreground(host, client):
    host.run("fgtick")
    await client.notifications()  # settles whatever the earlier tests left frontmost
    host.run("front com.example.player")
    host.run("fgtick")
    notes = [(n["method"], n["params"]) for n in await client.notifications()]
    assert notes == [("foregroundAppNameChanged", {"name": "Player"}),
                     ("foregroundAppIdentifierChanged", {"identifier": "Music"}),
                     ("foregroundAppNameChanged", {"name": "Player"})], notes
    assert await client.result("getForegroundAppGroupIdentifier") == {"identifier": "Music", "name": "Player"}
    host.run("fgtick")
    assert await client.notifications() == []
    host.run("front com.example.chat")
    host.run("fgtick")
    notes = [(n["method"], n["params"]) for n in await client.notifications()]
    assert notes == [("foregroundAppNameChanged", {"name": ""}),
                     ("foregroundAppIdentifierChanged", {"identifier": ""})], notes


async def scenario(host):
    async with websockets.connect(f"ws://127.0.0.1:{host.port}", open_timeout=30) as socket:
        client = Client(socket)
        for step in (methods, changes, add_input, notifications, levels, foreground):
            await step(host, client)
            print(f"{step.__name__}: ok", flush=True)


def main(program):
    with tempfile.TemporaryDirectory(prefix="tessaro-surface-") as home:
        host = Host(program, home)
        try:
            asyncio.run(scenario(host))
        finally:
            host.close()
    print("control-surface service protocol: ok")


if __name__ == "__main__":
    main(sys.argv[1])
