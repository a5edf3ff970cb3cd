#!/usr/bin/env python3
"""The program on the system's devices through PipeWire, end to end, against the private session
of scripts/pipewire-session.sh (CTest starts it around this test; the test refuses to run
without it, so it never touches the user's own session).

First start (no configuration): the program puts the session's default source
("tessaro_test_source") in a channel, muted in the monitor mix at half volume, and plays the
monitor mix on the default sink ("tessaro_test_sink"), following the default. The saved file
then gets the monitor output at 1.0.

Second start, a 1 kHz tone played into the source, the sink's monitor ports recorded (pw-record;
sox reads, the median of 100 ms blocks judges, within 1 dB):
- the channel as the first start left it (the control surface reports it muted at 50): silence;
- unmuted at volume 100 through the control surface: the tone at its full level; at volume 50:
  at its level times the channel's gain (the volume 0.5 through the mixer's gain curve);
- muted again: silence;
- a sink made and destroyed in the daemon appears in and leaves the control surface's output
  listing;
- the default sink switched with pw-metadata moves the monitor mix onto it."""
import asyncio
import contextlib
import json
import math
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import websockets

import program_errors
from steady_measure import level_and_frequency

HEADLESS = re.compile(r"without a window.*listens on ws://127\.0\.0\.1:(\d+)")
PIPEWIRE_LINE = "Tessaro uses the system's audio devices (PipeWire)"
MONITOR_MIX = "com.norvane.mix.local"
SOURCE, SINK, OTHER_SINK = "tessaro_test_source", "tessaro_test_sink", "tessaro_test_sink_two"
DEFAULT_SUFFIX = "@@SystemDefaultDevice@@"
TONE_AMPLITUDE = 0.25
CHANNEL_VOLUME = 0.5
GAIN_CURVE_EXPONENT = 1.6  # the mixer's gain is the channel's volume to this power


def environment(home):
    env = dict(os.environ)  # the session's runtime folder, remote and bus
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "TESSARO_SIMULATION_CAPTURE_DIR"):
        env.pop(name, None)
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_STATE_HOME=os.path.join(home, "state"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               QT_QPA_PLATFORM="offscreen")
    return env


def tool(*argv, check=True):
    result = subprocess.run(argv, capture_output=True, text=True, timeout=30)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(argv)}: {result.returncode} {result.stderr}")
    return result.stdout


def wait_until(what, condition, limit=30.0):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    raise AssertionError(f"timed out waiting for {what}")


def links():
    """pw-link -l as (output port, input port) pairs."""
    pairs, current = set(), None
    for line in tool("pw-link", "-l").splitlines():
        if not line.startswith(" "):
            current = line.strip()
        elif "|->" in line and current:
            pairs.add((current, line.split("|->", 1)[1].strip()))
    return pairs


def play_into_source(path, name="tessaro_test_player"):
    """pw-play playing the file into the session's source; the caller kills it."""
    player = subprocess.Popen(["pw-play", "-P", f'{{ node.name = "{name}" node.autoconnect = false }}', path],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        link_ports(name, "output_", SOURCE, "input_")
    except BaseException:
        player.kill()
        player.wait()
        raise
    return player


@contextlib.contextmanager
def playing_into_source(path, name="tessaro_test_player"):
    """play_into_source for the time of a with block."""
    player = play_into_source(path, name)
    try:
        yield player
    finally:
        player.kill()
        player.wait()


def session_manager_alive():
    """Whether the private session's WirePlumber still runs. WirePlumber 0.4 arms a suspend timer on
    a device node that goes idle and crashes when it fires on a node that has gone meanwhile."""
    folder = os.environ["TESSARO_PIPEWIRE_SESSION"]
    try:
        with open(os.path.join(folder, "wireplumber.pid"), encoding="utf-8") as file:
            pid = int(file.read())
        with open(f"/proc/{pid}/stat", encoding="utf-8") as file:
            stat = file.read()
    except (OSError, ValueError):
        return False
    # "pid (comm) state ...": a crashed daemon nobody reaped is a zombie.
    return stat.split(" (", 1)[1].startswith("wireplumber) ") and stat.rsplit(") ", 1)[1][0] not in "ZX"


SUSPEND_TIMER = 5.0  # WirePlumber's default session.suspend-timeout-seconds


def program_plays_on(sink):
    return any(a.startswith("tessaro.output:") and b.startswith(sink + ":playback_") for a, b in links())


def program_records(source):
    return any(a.startswith(source + ":capture_") and b.startswith("tessaro.input:") for a, b in links())


def link_ports(from_node, from_prefix, to_node, to_prefix):
    for channel in ("FL", "FR"):
        source, target = f"{from_node}:{from_prefix}{channel}", f"{to_node}:{to_prefix}{channel}"
        wait_until(source, lambda: source in tool("pw-link", "-o"))
        wait_until(target, lambda: target in tool("pw-link", "-i"))
        tool("pw-link", source, target)


def start(program, env):
    command = [program, "--run-in-background"]
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=program_errors.stderr_file(command),
                               text=True)
    port, uses_pipewire = None, False
    for line in process.stdout:
        print("program:", line.rstrip(), flush=True)
        uses_pipewire = uses_pipewire or PIPEWIRE_LINE in line
        match = HEADLESS.search(line)
        if match:
            port = int(match.group(1))
            break
    assert uses_pipewire, "the program did not take the PipeWire devices"
    assert port is not None, "headless line missing"
    return process, port


def stop(process):
    process.send_signal(signal.SIGTERM)
    assert process.wait(timeout=120) == 0


def run_once(program, env, *waits):
    """Starts the program, waits for each (what, condition) and quits it; killed if that fails."""
    process, _ = start(program, env)
    try:
        for what, condition in waits:
            wait_until(what, condition)
        stop(process)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def departure_errors(home):
    """The error lines of the program's log that say no more than that a device left (its object gone,
    an output's device not present): a device that merely leaves is no error."""
    found = []
    logs = os.path.join(home, "state", "Tessaro", "logs")
    for name in sorted(os.listdir(logs)) if os.path.isdir(logs) else []:
        with open(os.path.join(logs, name), encoding="utf-8", errors="replace") as file:
            found += [line.strip() for line in file
                      if " ERR " in line and ("'!obj'" in line or "selector not changed" in line)]
    return found


def configuration_file(home):
    return os.path.join(home, "data", "Norvane", "Tessaro", "MixerConfiguration.json")


def unlinked_recorder(name, path, sample_format="f32", rate=48000):
    """A stereo pw-record into path that the session manager leaves unlinked, to be linked by hand."""
    return subprocess.Popen(["pw-record", "-P", f'{{ node.name = "{name}" node.autoconnect = false }}',
                             "--format", sample_format, "--rate", str(rate), "--channels", "2", path],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def record_ports(folder, node, prefix, name, seconds, midway=None):
    """What a program recording the node's ports of the prefix hears (linked by hand: the session
    manager would pick another node). midway, if given, is called with the recorder's pid halfway
    through."""
    path = os.path.join(folder, name + ".wav")
    recorder = unlinked_recorder(name, path)
    try:
        link_ports(node, prefix, name, "input_")
        if midway:
            time.sleep(seconds / 2)
            midway(recorder.pid)
            time.sleep(seconds / 2)
        else:
            time.sleep(seconds)
    finally:
        recorder.send_signal(signal.SIGINT)
        recorder.wait(timeout=30)
    return path


def record_monitor(folder, name, seconds):
    """What the sink plays, read from its monitor ports."""
    return record_ports(folder, SINK, "monitor_", name, seconds)


class Surface:
    """The control surface: JSON-RPC requests over its websocket."""

    def __init__(self, socket):
        self.socket, self.next_id = socket, 100

    async def call(self, method, params=None):
        self.next_id += 1
        request = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params is not None:
            request["params"] = params
        await self.socket.send(json.dumps(request))
        while True:
            message = json.loads(await asyncio.wait_for(self.socket.recv(), 60))
            if message.get("id") == self.next_id:
                return message.get("result")

    async def wait_for(self, what, method, condition, limit=30.0):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            result = await self.call(method)
            if condition(result):
                return result
            await asyncio.sleep(0.3)
        raise AssertionError(f"timed out waiting for {what}: {result}")


def listed(outputs, uid):
    return any(device["identifier"] == uid for device in (outputs.get("outputs") or {}).get("localMixer") or [])


def channel(groups):
    return next(g for g in groups if any(i["identifier"] == SOURCE for i in g.get("inputs", [])))


def expected_level(volume):
    """The tone's level (dBFS) through the channel at a monitor-mix volume."""
    return 20 * math.log10(TONE_AMPLITUDE / math.sqrt(2) * volume ** GAIN_CURVE_EXPONENT)


async def while_running(port, folder, tone):
    async with websockets.connect(f"ws://127.0.0.1:{port}", open_timeout=30) as socket:
        surface = Surface(socket)
        group = channel(await surface.call("getInputConfigs"))
        # The first start's safe state is the channel's own: muted in the monitor mix at half volume.
        assert group["localMixer"] == [True, 50, False], group

        async def monitor_mix(**changes):
            """What the sink plays of the tone once the channel's monitor-mix controls are changed."""
            for name, value in changes.items():
                await surface.call("setInputConfig", {"identifier": group["identifier"], "property": name,
                                                      "mixerID": MONITOR_MIX, "value": value})
            time.sleep(1.0)
            heard = record_monitor(folder, "tessaro_test_heard", 2.5)
            return level_and_frequency(heard, 0.5, 1.5)

        # The tone through the channel into the monitor mix, as the user's controls set it: silent
        # as the first start left it, then unmuted at full volume and at half volume (the volume
        # through the mixer's gain curve), then muted again.
        player = subprocess.Popen(["pw-play", "-P", '{ node.name = "tessaro_test_player" node.autoconnect = false }',
                                   tone], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            link_ports("tessaro_test_player", "output_", SOURCE, "input_")
            first, _ = await monitor_mix()
            full, full_frequency = await monitor_mix(Mute=False, Volume=100)
            reported = channel(await surface.call("getInputConfigs"))["localMixer"]
            half, frequency = await monitor_mix(Volume=CHANNEL_VOLUME * 100)
            muted, _ = await monitor_mix(Mute=True)
        finally:
            player.kill()
            player.wait()
        print(f"monitor mix: first start {first:.2f} dBFS; unmuted at 100 {full:.2f} dBFS at {full_frequency:.0f} Hz, "
              f"expected {expected_level(1.0):.2f}; at 50 {half:.2f} dBFS at {frequency:.0f} Hz, expected "
              f"{expected_level(CHANNEL_VOLUME):.2f} dBFS at 1000 Hz; muted {muted:.2f} dBFS", flush=True)
        assert first < -80, first
        assert reported == [False, 100, False], reported
        assert abs(full - expected_level(1.0)) < 1.0, full
        assert abs(half - expected_level(CHANNEL_VOLUME)) < 1.0, half
        assert abs(full_frequency - 1000) < 20 and abs(frequency - 1000) < 20, (full_frequency, frequency)
        assert muted < -80, muted

        # Hot-plug: a sink made in the daemon reaches the device list, and leaves it again (with no
        # suspend timer, which WirePlumber 0.4 may fire on the removed node).
        tool("pw-cli", "create-node", "adapter",
             f'{{ factory.name = support.null-audio-sink node.name = "{OTHER_SINK}" node.description = "Tessaro Test '
             f'Sink Two" media.class = Audio/Sink object.linger = true audio.position = [ FL FR ] '
             f'session.suspend-timeout-seconds = 0 }}')
        await surface.wait_for("the new sink listed", "getOutputs", lambda r: listed(r, OTHER_SINK))

        # The desktop's default moves the monitor mix.
        tool("pw-metadata", "-n", "default", "0", "default.configured.audio.sink", f'{{ "name": "{OTHER_SINK}" }}',
             "Spa:String:JSON")
        result = await surface.wait_for("the monitor mix on the new default", "getOutputs",
                                        lambda r: r["selectedOutput"]["localMixer"] == OTHER_SINK + DEFAULT_SUFFIX)
        assert result["systemDefaultOutput"] == OTHER_SINK + DEFAULT_SUFFIX, result
        wait_until("the program playing on the new default", lambda: program_plays_on(OTHER_SINK))
        assert not program_plays_on(SINK), links()
        tool("pw-metadata", "-n", "default", "0", "default.configured.audio.sink", f'{{ "name": "{SINK}" }}',
             "Spa:String:JSON")
        await surface.wait_for("the monitor mix back on the first sink", "getOutputs",
                               lambda r: r["selectedOutput"]["localMixer"] == SINK + DEFAULT_SUFFIX)
        wait_until("the program playing on the first sink again", lambda: program_plays_on(SINK))

        node = next(line for line in tool("pw-cli", "ls", "Node").split("\tid ")
                    if f'node.name = "{OTHER_SINK}"' in line)
        tool("pw-cli", "destroy", node.split(",", 1)[0].strip())
        await surface.wait_for("the sink gone from the list", "getOutputs", lambda r: not listed(r, OTHER_SINK))


def main(program):
    assert os.environ.get("TESSARO_PIPEWIRE_SESSION"), "runs only inside the private session of its CTest fixture"
    with tempfile.TemporaryDirectory(prefix="tessaro-pipewire-") as home:
        env = environment(home)
        tone = os.path.join(home, "tone.wav")
        tool("sox", "-n", "-r", "48000", "-c", "2", "-b", "32", "-e", "floating-point", tone, "synth", "30", "sine",
             "1000", "vol", str(TONE_AMPLITUDE))

        # First start: the default source in a channel, the monitor mix on the default sink.
        run_once(program, env, ("the program playing on the default sink", lambda: program_plays_on(SINK)),
                 ("the program recording the default source", lambda: program_records(SOURCE)))
        path = configuration_file(home)
        with open(path, encoding="utf-8") as file:
            configuration = json.load(file)
        outputs = configuration["configuration"]["outputs"]
        monitor = next(o for o in outputs if o["mixerID"] == MONITOR_MIX)
        assert monitor["identifier"] == SINK + DEFAULT_SUFFIX and monitor["systemDefaultDevice"], monitor
        monitor["volume"], monitor["muted"] = 1.0, False
        inputs = configuration["configuration"]["inputs"]
        assert any(SOURCE in json.dumps(i) for i in inputs), inputs
        # The default source became a channel by itself: muted in the monitor mix at half volume,
        # so a laptop's microphone does not reach its speakers at first launch.
        first = next(i for i in inputs if SOURCE in json.dumps(i))
        assert MONITOR_MIX in (first.get("mutedMixerIDs") or []), first
        assert first.get("volumes", {}).get(MONITOR_MIX) == 0.5, first
        with open(path, "w", encoding="utf-8") as file:
            json.dump(configuration, file)
        print("first start: ok", flush=True)

        process, port = start(program, env)
        try:
            wait_until("the program playing on the default sink", lambda: program_plays_on(SINK))
            wait_until("the program recording the default source", lambda: program_records(SOURCE))
            asyncio.run(while_running(port, home, tone))
            stop(process)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    print("program on PipeWire: ok")


def set_volume(inputs, mix, volume):
    """The channel's level in one mix: its group's and its members' (the engine mixes members)."""
    for entry in inputs:
        entry.setdefault("volumes", {})[mix] = volume
        if mix in (entry.get("mutedMixerIDs") or []):
            entry["mutedMixerIDs"].remove(mix)
        set_volume(entry.get("inputs") or [], mix, volume)


if __name__ == "__main__":
    program_errors.run(main, sys.argv[1])
