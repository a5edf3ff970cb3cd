#!/usr/bin/env python3
"""What the whole program costs on a PipeWire desktop beside the daemon, in the same run, from
/proc: the program's and the pipewire daemon's CPU share of one core, how often the program's
threads wake (context switches per second: the busiest thread and all together), and which of
its threads run real-time (SCHED_FIFO or SCHED_RR).

Five phases of 10 s each after the program has settled, the first four in one start and
printed side by side:
- idle (first start: the session's default source in a channel, the monitor mix on the default
  sink, nothing playing, nothing recording);
- resting (the same, measured from 15 s after the start, with pw-dump's state of the session's
  sink and source: nothing anybody hears or records needs them then); then the wakes from rest,
  in milliseconds from the action to the first sound it brings (a recorder's file read with sox),
  each from a rest again: a recorder linked to "Tessaro Stream" (to the microphone's tone in
  it), the channel unmuted in the monitor mix through a new control-surface client (to the tone
  on the sink), and a client of the control surface's level notifications (to the first
  notification that carries the microphone's level);
- monitor (every channel unmuted in every mix through the control surface, a tone played into the
  source, linked to its ports, and heard on the sink through the monitor mix; nothing records
  the program's sources);
- recorded (besides, a program recording "Tessaro Stream");
- loaded (second start: besides the busy phase's tone and recorder, a running program, pw-play
  of a tone under its own application name, captured in the SFX channel, the one channel besides
  the maker's microphones that the microphone-effects mix takes). Every channel is set to full
  volume and unmuted in every mix through the control surface, which is then left; the capture
  must be linked and the program's tone heard in all three mixes (recorded from the sink's
  monitor, "Tessaro Stream" and "Tessaro MicrophoneFX"), the microphone's in the first two.

Each phase also lists the nodes of the session that run then (pw-dump's state "running"): the
published sources only while a program records them. Then the goals: idle, the program's CPU at most the daemon's + 1 % of a core; loaded, at most
3 x the daemon's + 2 %; resting, neither device "running". Printed with whether they hold; the benchmark never
fails on them.

Run inside a private session, with the built program (the tests' Python, which has websockets):
    scripts/pipewire-session.sh run build/pw-bench /usr/bin/python3 bench/core-audio/program_cost.py \
        build/src/app/Tessaro
"""
import asyncio
import contextlib
import json
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "app", "tests"))
import websockets  # noqa: E402

from program_pipewire_capture_test import APPLICATION, play  # noqa: E402
from program_pipewire_test import (MONITOR_MIX, SINK, SOURCE, Surface, channel, configuration_file,  # noqa: E402
                                   environment, link_ports, links, play_into_source, record_ports, start, tool,
                                   unlinked_recorder, wait_until)
from program_virtual_devices_test import EFFECTS_MIX, SFX_CHANNEL, STREAM_MIX  # noqa: E402
from steady_measure import tone_db  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
POLICIES = {0: "other", 1: "fifo", 2: "rr", 3: "batch", 5: "idle"}
MIXES = (MONITOR_MIX, STREAM_MIX, EFFECTS_MIX)
MICROPHONE_TONE, APPLICATION_TONE = 600, 440


def stat_fields(path):
    with open(path) as f:
        text = f.read()
    return text[text.rindex(")") + 2:].split()  # field 3 onwards


def cpu_ticks(pid):
    fields = stat_fields(f"/proc/{pid}/stat")
    return int(fields[11]) + int(fields[12])  # utime, stime


def threads(pid):
    """{tid: (name, switches, policy)}"""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            switches = 0
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split(":")[1])
            policy = int(stat_fields(f"/proc/{pid}/task/{tid}/stat")[38])  # field 41
            out[tid] = (name + (" (main)" if tid == str(pid) else ""), switches, policy)
        except (FileNotFoundError, ProcessLookupError, IndexError):
            pass
    return out


def session_daemon():
    runtime = os.environ.get("PIPEWIRE_RUNTIME_DIR") or os.environ.get("XDG_RUNTIME_DIR")
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() != "pipewire":
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = f.read().split(b"\0")
            if f"XDG_RUNTIME_DIR={runtime}".encode() in env:
                return int(pid)
        except (FileNotFoundError, ProcessLookupError, PermissionError):  # a process that ended meanwhile
            pass
    return None


def measure(program, daemon, seconds=10.0):
    own0, daemon0, threads0 = cpu_ticks(program), cpu_ticks(daemon), threads(program)
    start = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    own1, daemon1, threads1 = cpu_ticks(program), cpu_ticks(daemon), threads(program)
    rates = {tid: (name, (n - threads0.get(tid, (name, 0, p))[1]) / elapsed, p)
             for tid, (name, n, p) in threads1.items()}
    busiest = max(rates.values(), key=lambda r: r[1])
    return {
        "program_cpu_pct": 100.0 * (own1 - own0) / TICKS / elapsed,
        "daemon_cpu_pct": 100.0 * (daemon1 - daemon0) / TICKS / elapsed,
        "all_wakeups_per_s": sum(r[1] for r in rates.values()),
        "busiest_thread": f"{busiest[0]} {busiest[1]:.1f}/s",
        "threads": len(rates),
        "realtime_threads": sorted(f"{r[0]}:{POLICIES.get(r[2], r[2])}" for r in rates.values() if r[2] in (1, 2)),
        "waking_threads": sorted(f"{r[0]} {r[1]:.0f}/s" for r in rates.values() if r[1] >= 1.0),
    }


@contextlib.contextmanager
def running(program, env):
    process, port = start(program, env)
    try:
        yield process, port
    finally:
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=120)


@contextlib.contextmanager
def helpers(*processes):
    try:
        yield
    finally:
        for process in processes:
            process.send_signal(signal.SIGINT)
            process.wait(timeout=30)


def stream_recorder():
    return subprocess.Popen(["pw-record", "--target", "NorvaneTessaroStreamIn", "/dev/null"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def add_application_channel(home):
    """The first start's saved file with the captured program in the SFX channel: the one channel
    besides the maker's microphones that the microphone-effects mix takes."""
    path = configuration_file(home)
    with open(path, encoding="utf-8") as file:
        configuration = json.load(file)
    configuration["configuration"]["inputs"].append(
        {"identifier": SFX_CHANNEL, "name": "SFX", "nodeType": 5, "mutedMixerIDs": [], "volumes": {},
         "inputs": [{"identifier": APPLICATION, "name": "Tone A", "nodeType": 3, "mutedMixerIDs": [],
                     "volumes": {}}]})
    with open(path, "w", encoding="utf-8") as file:
        json.dump(configuration, file)


async def unmute_everything(port):
    """Every channel at full volume and unmuted in every mix; what the control surface then reports."""
    async with websockets.connect(f"ws://127.0.0.1:{port}", open_timeout=30) as socket:
        surface = Surface(socket)
        for group in await surface.call("getInputConfigs"):
            for mix in MIXES:
                for setting, value in (("Volume", 100), ("Mute", False)):
                    await surface.call("setInputConfig", {"identifier": group["identifier"], "property": setting,
                                                          "mixerID": mix, "value": value})
        return {g["identifier"]: (g["localMixer"], g["streamMixer"]) for g in await surface.call("getInputConfigs")}


def check_audible(home):
    """Both tones where they belong: the program's in every mix, the microphone's beside the effects mix
    (which takes no desktop source outside the SFX channel)."""
    for name, node, prefix in (("monitor", SINK, "monitor_"), ("stream", "NorvaneTessaroStreamIn", "capture_"),
                               ("effects", "NorvaneTessaroMicrophoneFXIn", "capture_")):
        path = record_ports(home, node, prefix, f"tessaro_cost_{name}", 2.5)
        application, microphone = tone_db(path, APPLICATION_TONE), tone_db(path, MICROPHONE_TONE)
        print(f"loaded, {name} mix: program {application:.1f} dB, microphone {microphone:.1f} dB", flush=True)
        assert application > -40, f"the captured program is not heard in the {name} mix"
        assert (microphone > -40) == (name != "effects"), f"the microphone in the {name} mix: {microphone:.1f} dB"


def running_nodes():
    """node.name of every node of the session that runs now."""
    return sorted(o["info"]["props"].get("node.name", str(o["id"])) for o in json.loads(tool("pw-dump"))
                  if o.get("type") == "PipeWire:Interface:Node" and o["info"].get("state") == "running")


def node_states(names):
    """pw-dump's state of each named node ("-" for one the session lacks)."""
    states = {name: "-" for name in names}
    for o in json.loads(tool("pw-dump")):
        if o.get("type") == "PipeWire:Interface:Node":
            name = o["info"]["props"].get("node.name")
            if name in states:
                states[name] = o["info"].get("state")
    return states


def first_sound_ms(path, after_ms, rate=48000):
    """Milliseconds from after_ms into the recording to its first sample above -40 dBFS."""
    raw = path + ".f32"
    tool("sox", path, "-t", "f32", raw)
    with open(raw, "rb") as file:
        data = file.read()
    samples = struct.unpack(f"<{len(data) // 4}f", data)[0::2]
    first = next((at for at, value in enumerate(samples) if abs(value) > 0.01), None)
    return None if first is None else first * 1000.0 / rate - after_ms


def resting_again():
    wait_until("the devices resting", lambda: all(state != "running" for state in node_states([SINK, "tessaro.input"]).values()),
               30)
    time.sleep(1.0)


def recorder_wake(home):
    """A recorder of "Tessaro Stream" linked while the devices rest: from its link to the tone."""
    path = os.path.join(home, "tessaro_wake_recorder.wav")
    recorder = unlinked_recorder("tessaro_wake_recorder", path)
    try:
        link_ports("NorvaneTessaroStreamIn", "capture_", "tessaro_wake_recorder", "input_")
        time.sleep(1.5)
    finally:
        recorder.send_signal(signal.SIGINT)
        recorder.wait(timeout=30)
    return first_sound_ms(path, 0.0)


def surface_wake(home, port, unmute):
    """A control-surface client connecting while the devices rest, 1 s into a recording of the
    sink's monitor: with unmute, the channel unmuted in the monitor mix at once (to the tone on
    the sink); without, to the first level notification that carries the microphone's level."""
    path = os.path.join(home, "tessaro_wake_sink.wav")
    recorder = unlinked_recorder("tessaro_wake_sink", path)
    heard = None
    try:
        link_ports(SINK, "monitor_", "tessaro_wake_sink", "input_")
        time.sleep(1.0)

        async def client():
            asked = time.monotonic()
            async with websockets.connect(f"ws://127.0.0.1:{port}", open_timeout=30) as socket:
                surface = Surface(socket)
                if unmute:
                    group = channel(await surface.call("getInputConfigs"))
                    await surface.call("setInputConfig", {"identifier": group["identifier"], "property": "Mute",
                                                          "mixerID": MONITOR_MIX, "value": False})
                    await asyncio.sleep(1.0)
                    await surface.call("setInputConfig", {"identifier": group["identifier"], "property": "Mute",
                                                          "mixerID": MONITOR_MIX, "value": True})
                    return None
                while time.monotonic() - asked < 5.0:
                    message = json.loads(await asyncio.wait_for(socket.recv(), 5.0))
                    if message.get("method") == "realTimeChanges" and any(
                            entry.get("streamMixer", {}).get("levelLeft", 0) > 0
                            for entry in message.get("params", {}).get("mixerList", [])):
                        return 1000.0 * (time.monotonic() - asked)
                return None

        heard = asyncio.run(client())
    finally:
        recorder.send_signal(signal.SIGINT)
        recorder.wait(timeout=30)
    return first_sound_ms(path, 1000.0) if unmute else heard


def wakes(home, port, microphone):
    """The wakes from rest, each measured three times, in ms (None: never heard)."""
    found = {"recorder": [], "unmute": [], "meters": []}
    with helpers(play_into_source(microphone)):
        for _ in range(3):
            resting_again()
            found["recorder"].append(recorder_wake(home))
            resting_again()
            found["unmute"].append(surface_wake(home, port, True))
            resting_again()
            found["meters"].append(surface_wake(home, port, False))
    for name, values in found.items():
        print(f"resting, wake by {name}: " + ", ".join("never" if v is None else f"{v:.0f} ms" for v in values),
              flush=True)
    return found


def phase(name, program, daemon):
    figures = measure(program, daemon)
    figures["running_nodes"] = running_nodes()
    print(f"{name}:", figures, flush=True)
    return figures


def side_by_side(phases):
    print("phase      program %  daemon %  wake-ups/s  published sources running", flush=True)
    for name, figures in phases:
        published = [n for n in figures["running_nodes"] if n.startswith("NorvaneTessaro")]
        print(f"{name:<10} {figures['program_cpu_pct']:9.2f} {figures['daemon_cpu_pct']:9.2f} "
              f"{figures['all_wakeups_per_s']:11.0f}  {', '.join(published) or '-'}", flush=True)


def check_heard(home, node, prefix, name):
    path = record_ports(home, node, prefix, f"tessaro_cost_{name}", 2.5)
    level = tone_db(path, MICROPHONE_TONE)
    print(f"{name}: microphone {level:.1f} dB", flush=True)
    assert level > -40, f"the microphone is not heard: {name}"


def goal(name, figures, factor, margin):
    program, daemon = figures["program_cpu_pct"], figures["daemon_cpu_pct"]
    limit = factor * daemon + margin
    print(f"goal {name}: program {program:.2f} % <= {factor} x daemon {daemon:.2f} % + {margin} % = {limit:.2f} %: "
          + ("holds" if program <= limit else "misses"), flush=True)


def main(program_path):
    daemon = session_daemon()
    assert daemon, "no pipewire daemon of this session: run inside scripts/pipewire-session.sh"
    with tempfile.TemporaryDirectory(prefix="tessaro-cost-") as home:
        env = environment(home)
        microphone = f"{home}/microphone.wav"
        tool("sox", "-n", "-r", "48000", "-c", "2", microphone, "synth", "60", "sine", str(MICROPHONE_TONE),
             "vol", "0.25")
        with running(program_path, env) as (program, port):
            started = time.monotonic()
            time.sleep(5)
            idle = phase("idle", program.pid, daemon)
            # Resting: still the first start's set-up, 15 s on, where nothing anybody hears or
            # records needs a device (the microphone muted in the monitor mix, nothing recording).
            time.sleep(max(0.0, 15.0 - (time.monotonic() - started)))
            resting = phase("resting", program.pid, daemon)
            resting["device_states"] = node_states([SINK, SOURCE])
            print("resting, the devices' states:", resting["device_states"], flush=True)
            resting["wakes_ms"] = wakes(home, port, microphone)
            asyncio.run(unmute_everything(port))
            with helpers(play_into_source(microphone)):
                check_heard(home, SINK, "monitor_", "monitor")
                time.sleep(2)
                monitor = phase("monitor", program.pid, daemon)
                check_heard(home, "NorvaneTessaroStreamIn", "capture_", "stream")
                with helpers(stream_recorder()):
                    time.sleep(3)
                    recorded = phase("recorded", program.pid, daemon)
        side_by_side((("idle", idle), ("resting", resting), ("monitor", monitor), ("recorded", recorded)))

        add_application_channel(home)
        application = play(home, "Tone A", APPLICATION_TONE)
        with helpers(application), running(program_path, env) as (program, port):
            wait_until("the program's tone linked to the capture",
                       lambda: any(a.startswith("pw-play:") and b.startswith("tessaro.capture:") for a, b in links()))
            print("loaded, channels [muted, volume, effects bypassed] in monitor and stream:",
                  asyncio.run(unmute_everything(port)), flush=True)
            with helpers(play_into_source(microphone), stream_recorder()):
                check_audible(home)
                time.sleep(2)
                loaded = phase("loaded", program.pid, daemon)
                assert application.poll() is None, "the captured program ended before the measurement did"
        goal("idle", idle, 1, 1)
        goal("loaded", loaded, 3, 2)
        busy = [name for name, state in resting["device_states"].items() if state == "running"]
        print("goal resting: no device running 15 s after a start that needs none: "
              + ("holds" if not busy else "misses (" + ", ".join(busy) + " running)"), flush=True)


if __name__ == "__main__":
    main(sys.argv[1])
