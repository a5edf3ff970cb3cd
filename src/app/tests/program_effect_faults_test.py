#!/usr/bin/env python3
"""Effects that spin, block, crash or overflow their stack, through the real program in the private
PipeWire session of its CTest fixture (the test refuses to run without it).

The plug-in folder holds the tests' LV2 effect "Fault On Demand" (platform/audio-toolbox/tests/
lv2-faults): -6 dB of gain, and the fault that the file TESSARO_TEST_LV2_FAULT_FILE names, read as
each call happens. The user's client-rt.conf sets rt.time.soft = rt.time.hard = 200000, as PipeWire's
real-time module does where RTKit grants the priority: a real-time thread that runs 200 ms without
blocking is killed by the kernel (the test checks the limit, and a real-time render thread, on the
process that runs the effect). The effect's stored state has a value of its own, so a start restores
it through the effect's state interface.

Three tones play all the time: 1000 Hz into the session's source, whose channel carries the effect in
the monitor mix; 440 Hz into a second source, a channel without effects; 1700 Hz from another program
straight into the sink. A recorder on the sink's monitor ports hears all three (sox reads, the median
of 100 ms blocks judges).

Each case of the table starts the program with the effect working (the fault asked for once it plays,
or before the start for a fault while it is made), and then judges:
- the program keeps its pid; the other channel and the other program's tone play at their levels;
- the effect is bypassed (its channel heard without the effect's -6 dB) and the user told;
- the control surface answers within 1 s, also right after a default-sink change and after the
  channel's effects are switched off; a volume change made then is saved at the quit;
- the program's memory maps name no plug-in library while the effect plays;
- the quit (SIGTERM, or the tray's "Quit Tessaro") ends within 2 s (and a margin for a loaded machine)
  with status 0, and no effect host outlives it;
- the next start, the fault still asked for, plays at once with the effect bypassed by its mark and
  never loaded, says so, and quits as promptly.
Every case runs to its end and the failures of all are reported together.

Usage: program_effect_faults_test.py <Tessaro> <folder of the fault-on-demand LV2 bundle>
(TESSARO_FAULT_CASES=word,word runs only those cases.)"""
import asyncio
import base64
import collections
import json
import math
import os
import plistlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import dbus
import websockets

import program_errors
import program_pipewire_test as pw
import program_quit_test as quitting
from steady_measure import tone_db

NAME = "Fault On Demand"
FOUND = re.compile(r'did find plugin "' + NAME + r'" \((/audiounit/aufx/[^)]*)\)')
TOLD = re.compile(r'"(Audio Effect Stopped Responding|Audio Effects Bypassed)"(?: shown:|, not shown without a '
                  r'display:)[^\n]*' + NAME)
TOLD_AT_START = re.compile(r'"Audio Effects Bypassed"(?: shown:|, not shown without a display:)[^\n]*' + NAME)
SCAN_ENDED = "the plug-in scan has ended"
# The effect's stored state as the program keeps an LV2 effect's: its gain and a value of its own,
# which only the effect's state restore reads.
STATE = ("@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
         "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
         "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n<urn:tessaro:lv2-state> a pset:Preset ; lv2:appliesTo "
         "<urn:tessaro-test:fault-on-demand> ; lv2:port [ lv2:symbol \"gain\" ; pset:value \"-6.0\"^^xsd:float ] ; "
         "state:state [ <urn:tessaro-test:fault-on-demand#value> \"1.0\"^^xsd:float ] .\n")
SECOND_SOURCE = "tessaro_test_source_two"
HOST_PROGRAM = "tessaro-effect-host"
EFFECT_TONE, CHANNEL_TONE, PROGRAM_TONE = 1000, 440, 1700  # Hz
AMPLITUDE = 0.2
TONE_DB = 20 * math.log10(AMPLITUDE / math.sqrt(2))  # a tone alone, through a channel at full volume
EFFECT_DB = -6.0  # the fixture's default gain
RT_TIME = 200000  # microseconds, soft and hard
ANSWER_LIMIT = 1.0  # seconds for a control-surface answer
QUIT_LIMIT = 2.0 + 1.0  # the quit's promise, and a margin for a busy machine (a quit held by an effect takes 20 s)
START_LIMIT = 30.0  # a start that waits for a hung effect never ends
WAIT = 15.0  # for what follows a fault: its detection, the bypass, the notice
# A make, activation or restore may take 30 s (a plug-in reading samples at a cold start) before
# it counts as hung.
LOAD_WAIT = 45.0
LOADING_WORDS = {"block-instantiate", "block-activate", "block-restore"}

RUNNING, AT_START = "running", "at start"
Case = collections.namedtuple("Case", "word when reasons quit")
CASES = [
    Case("spin-run", RUNNING, {"hang", "rendering"}, "signal"),
    Case("block-run", RUNNING, {"hang"}, "tray"),
    Case("block-first-run", AT_START, {"hang"}, "signal"),
    Case("block-instantiate", AT_START, {"hang", "loading"}, "signal"),
    Case("block-activate", AT_START, {"hang", "loading"}, "signal"),
    Case("block-restore", AT_START, {"hang", "loading"}, "signal"),
    Case("crash-run", RUNNING, {"rendering"}, "signal"),
    Case("crash-restore", AT_START, {"loading"}, "signal"),
    Case("overflow-run", RUNNING, {"rendering"}, "signal"),
]


class CaseFailed(Exception):
    """What ends a case early: the rest of its checks cannot be made."""


class Verdicts:
    def __init__(self, case):
        self.case, self.failures = case, []

    def check(self, condition, text):
        if not condition:
            print(f"[{self.case.word}] FAILED: {text}", flush=True)
            self.failures.append(text)
        return condition

    def require(self, condition, text):
        if not self.check(condition, text):
            raise CaseFailed(text)


def rt_config(home):
    """The user's client-rt.conf: the system's, with the limits RTKit's grant comes with."""
    with open("/usr/share/pipewire/client-rt.conf", encoding="utf-8") as file:
        text = file.read()
    limited = re.sub(r"(name = libpipewire-module-rt\s*args = \{)",
                     rf"\1\n            rt.time.soft = {RT_TIME}\n            rt.time.hard = {RT_TIME}", text, count=1)
    assert limited != text, "no real-time module in the system's client-rt.conf"
    folder = os.path.join(home, "config", "pipewire")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "client-rt.conf"), "w", encoding="utf-8") as file:
        file.write(limited)


def tone_player(name, frequency):
    """An endless sine from sox through pw-cat, as a node of its own that nothing links by itself."""
    synth = subprocess.Popen(["sox", "-n", "-t", "f32", "-r", "48000", "-c", "2", "-", "synth", "0", "sine",
                              str(frequency), "vol", str(AMPLITUDE)], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    player = subprocess.Popen(["pw-cat", "-p", "-P", f'{{ node.name = "{name}" node.autoconnect = false }}',
                               "--format", "f32", "--rate", "48000", "--channels", "2", "-"],
                              stdin=synth.stdout, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    synth.stdout.close()
    return [synth, player]


def make_node(name, description, media_class):
    if f'node.name = "{name}"' not in pw.tool("pw-cli", "ls", "Node"):
        pw.tool("pw-cli", "create-node", "adapter",
                f'{{ factory.name = support.null-audio-sink node.name = "{name}" node.description = "{description}" '
                f'media.class = {media_class} object.linger = true audio.position = [ FL FR ] audio.rate = 48000 '
                f'session.suspend-timeout-seconds = 0 }}')


def set_default_sink(name):
    pw.tool("pw-metadata", "-n", "default", "0", "default.configured.audio.sink", f'{{ "name": "{name}" }}',
            "Spa:String:JSON")


def environment_of(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as file:
            return file.read().split(b"\0")
    except OSError:
        return []


def ours(pid, home):
    return f"HOME={home}".encode() in environment_of(pid)


def maps_of(pid):
    try:
        with open(f"/proc/{pid}/maps", encoding="utf-8", errors="replace") as file:
            return {line.split(None, 5)[5].strip() for line in file if len(line.split(None, 5)) == 6}
    except OSError:
        return set()


def pids():
    return [int(name) for name in os.listdir("/proc") if name.isdigit()]


def effect_processes(library):
    """The processes that have the effect's library mapped (this build tree's copy: ours)."""
    return [pid for pid in pids() if library in maps_of(pid)]


def stat_of(pid):
    """The parent and start time of a process (None once it has ended)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as file:
            fields = file.read().rsplit(")", 1)[1].split()
        return int(fields[1]), int(fields[19])
    except (OSError, IndexError, ValueError):
        return None


def descendants(pid):
    """Every process below pid now, as (pid, start time): its effect hosts and what they started."""
    children = {}
    for other in pids():
        stat = stat_of(other)
        if stat:
            children.setdefault(stat[0], []).append((other, stat[1]))
    found, todo = set(), [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.add(child)
            todo.append(child[0])
    return found


def hosts_left(home, library, below):
    """Of what ran below the program before its quit (below: descendants()), what still runs, and
    any effect host with this test's home in its environment: other tests' hosts of the same build
    tree, which may run meanwhile, are not the program's."""
    left = []
    for pid in pids():
        try:
            executable = os.readlink(f"/proc/{pid}/exe")
        except OSError:
            continue
        stat = stat_of(pid)
        was_below = stat is not None and (pid, stat[1]) in below
        host = os.path.basename(executable) == HOST_PROGRAM and ours(pid, home)
        if was_below or host or (library in maps_of(pid) and ours(pid, home)):
            left.append((pid, executable))
    return left


def real_time_threads(pid):
    """The threads of a process under SCHED_FIFO or SCHED_RR, by name."""
    names = []
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return None  # it has ended
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/stat", encoding="utf-8", errors="replace") as file:
                stat = file.read()
        except OSError:
            continue
        name, fields = stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2:].split()
        if fields[38] in ("1", "2"):  # the policy, field 41 of the whole line
            names.append(name)
    return names


def plug_in_libraries(pid, folders):
    return sorted(path for path in maps_of(pid) if any(path.startswith(folder) for folder in folders))


def rt_timeout(pid):
    """The soft and hard RLIMIT_RTTIME of a process, in microseconds (None: unlimited); None when
    it has ended."""
    try:
        with open(f"/proc/{pid}/limits", encoding="ascii") as file:
            line = next(line for line in file if line.startswith("Max realtime timeout"))
    except (OSError, StopIteration):
        return None
    return [None if value == "unlimited" else int(value) for value in line.split()[3:5]]


def start(program, env, limit=START_LIMIT):
    """The program started; its control surface's port once it listens (None if not within the limit)."""
    command = [program, "--run-in-background"]
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=program_errors.stderr_file(command),
                               text=True)

    def echo():
        for line in process.stdout:
            print("program:", line.rstrip(), flush=True)

    threading.Thread(target=echo, daemon=True).start()
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and process.poll() is None:
        port = quitting.listening_port(process.pid)
        if port:
            return process, port
        time.sleep(0.1)
    return process, None


def wait_for(condition, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    return condition()


def hear(home, name="tessaro_test_heard"):
    """The three tones' levels on the sink (dBFS): the effect's channel, the other channel, the other
    program."""
    path = pw.record_monitor(home, name, 2.2)
    return [tone_db(path, frequency, 0.6, 1.5) for frequency in (EFFECT_TONE, CHANNEL_TONE, PROGRAM_TONE)]


def plays(level):
    return TONE_DB - 2.5 < level < TONE_DB + 1.5


def in_chain(level):
    return TONE_DB + EFFECT_DB - 2.5 < level < TONE_DB + EFFECT_DB + 1.5


def heard_until(home, condition, limit):
    """Records the sink until the levels satisfy the condition (a loaded machine drops a block now
    and then), or the limit passes; the last levels."""
    deadline = time.monotonic() + limit
    levels = hear(home)
    while not condition(levels) and time.monotonic() < deadline:
        levels = hear(home)
    return levels


class Surface:
    """The control surface, each answer timed."""

    def __init__(self, port):
        self.port, self.socket, self.surface = port, None, None

    async def __aenter__(self):
        self.socket = await websockets.connect(f"ws://127.0.0.1:{self.port}", open_timeout=5)
        self.surface = pw.Surface(self.socket)
        return self

    async def __aexit__(self, *_):
        await self.socket.close()

    async def timed(self, method, params=None):
        began = time.monotonic()
        try:
            result = await asyncio.wait_for(self.surface.call(method, params), 10)
        except asyncio.TimeoutError:
            return None, None
        return result, time.monotonic() - began


async def surface_checks(port, verdicts, identifier, volume):
    """The control surface while the effect is at fault: a plain request, one right after the
    default sink moved, the channel's effects switched off (and on again), a volume change."""
    def answered(what, seconds):
        verdicts.check(seconds is not None and seconds <= ANSWER_LIMIT,
                       f"the control surface answered {what} after {seconds if seconds is None else round(seconds, 2)} s"
                       f" (limit {ANSWER_LIMIT} s)")

    async with Surface(port) as surface:
        _, seconds = await surface.timed("getInputConfigs")
        answered("getInputConfigs", seconds)
        set_default_sink(pw.OTHER_SINK)
        _, seconds = await surface.timed("getOutputs")
        answered("getOutputs right after the default sink moved", seconds)
        moved = wait_for(lambda: pw.program_plays_on(pw.OTHER_SINK), 10)
        _, seconds = await surface.timed("getOutputs")
        answered("getOutputs with the monitor mix moved", seconds)
        verdicts.check(moved, "the monitor mix did not follow the default sink")
        set_default_sink(pw.SINK)
        verdicts.check(wait_for(lambda: pw.program_plays_on(pw.SINK), 10),
                       "the monitor mix did not come back to the first sink")
        for value in (True, False):
            _, seconds = await surface.timed("setFilterBypass", {"identifier": identifier,
                                                                 "mixerID": pw.MONITOR_MIX, "value": value})
            answered(f"setFilterBypass {value}", seconds)
            _, seconds = await surface.timed("getInputConfigs")
            answered(f"getInputConfigs after setFilterBypass {value}", seconds)
        _, seconds = await surface.timed("setInputConfig", {"identifier": identifier, "property": "Volume",
                                                            "mixerID": quitting.STREAM_MIX, "value": volume})
        answered("setInputConfig", seconds)


def quit_program(process, how, desktop, verdicts, what):
    """Asks the program to quit and judges how long it takes; killed if it does not leave."""
    if process.poll() is not None:
        verdicts.check(False, f"{what}: no quit, the program had ended with status {process.returncode}")
        return False
    began = time.monotonic()
    if how == "tray":
        try:
            desktop.click_tray_menu_item("Quit Tessaro")
        except dbus.DBusException as error:
            verdicts.check(False, f"{what}: the tray's menu did not answer ({error.get_dbus_name()}); SIGTERM instead")
            how, began = "signal", time.monotonic()
    if how == "signal":
        process.send_signal(signal.SIGTERM)
    try:
        code = process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        code = None
    took = time.monotonic() - began
    print(f"{what}: quit by {how} took {took:.2f} s, status {code}", flush=True)
    verdicts.check(code is not None and took <= QUIT_LIMIT,
                   f"{what}: the quit by {how} took {'over 30' if code is None else round(took, 2)} s")
    verdicts.check(code in (0, None), f"{what}: exit status {code}")
    if process.poll() is None:
        process.kill()
        process.wait()
    return code == 0


class Fixture:
    """What the cases share: the program, its home, the plug-in folders and the baseline files."""

    def __init__(self, program, plugins, home):
        self.program, self.plugins, self.home = program, plugins, home
        self.library = os.path.join(plugins, "fault-on-demand.lv2", "FaultOnDemand.so")
        self.fault = os.path.join(home, "fault")
        self.env = pw.environment(home)
        self.env.update(LV2_PATH=plugins, VST3_PATH=os.path.join(home, "vst3"), TESSARO_TEST_LV2_FAULT_FILE=self.fault)
        self.folders = [plugins, "/usr/lib/lv2/", "/usr/local/lib/lv2/", "/usr/lib/vst3/", "/usr/local/lib/vst3/",
                        os.path.join(home, ".lv2"), os.path.join(home, ".vst3"), os.path.join(home, "vst3")]
        self.effects = os.path.join(home, "state", "Tessaro", "effects")
        self.baseline = None

    def log(self):
        return quitting.log_text(self.home)

    def log_of(self, pid):
        """The lines one run of the program logged (the logs rotate as the program starts)."""
        return "\n".join(line for line in self.log().splitlines() if line.split()[1:2] == [str(pid)])

    def check_none_left(self, verdicts, below):
        """Nothing that ran below the program outlives it (a moment for the kernel to reap them)."""
        wait_for(lambda: not hosts_left(self.home, self.library, below), 2)
        left = hosts_left(self.home, self.library, below)
        verdicts.check(not left, f"left running after the quit: {left}")

    def entered(self, word):
        return os.path.exists(f"{self.fault}.entered-{word}")

    def ask_for(self, word):
        with open(self.fault, "w", encoding="utf-8") as file:
            file.write(word + "\n" if word else "")

    def reset(self):
        """The baseline configuration, no marks, no fault."""
        self.ask_for(None)
        for name in os.listdir(self.home):
            if name.startswith("fault.entered-"):
                os.remove(os.path.join(self.home, name))
        shutil.rmtree(self.effects, ignore_errors=True)
        with open(pw.configuration_file(self.home), "w", encoding="utf-8") as file:
            json.dump(self.baseline, file)

    def identifier(self):
        return quitting.channel_group(self.baseline)["identifier"]

    def set_up(self):
        """A first start makes the configuration and finds the effect; the effect goes into the first
        source's channel, a second source gets a channel of its own, both heard in the monitor mix; a
        start with the effect plays it and saves its state."""
        process, port = start(self.program, self.env)
        try:
            assert port, "the first start did not serve its control surface"
            pw.wait_until("the program recording the default source", lambda: pw.program_records(pw.SOURCE))
            pw.wait_until("the effect found", lambda: FOUND.search(self.log()), 60)
            pw.stop(process)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        with open(pw.configuration_file(self.home), encoding="utf-8") as file:
            configuration = json.load(file)
        inputs = configuration["configuration"]["inputs"]
        first = quitting.channel_group(configuration)
        second = json.loads(json.dumps(first).replace(pw.SOURCE, SECOND_SOURCE).replace("Tessaro Test Source",
                                                                                         "Tessaro Test Source Two"))
        second["identifier"] = first["identifier"] + " Two"
        inputs.append(second)
        pw.set_volume(inputs, pw.MONITOR_MIX, 1.0)
        plugin = FOUND.search(self.log()).group(1)
        subtype, maker = plugin.split("/")[3:5]
        code = lambda text: int.from_bytes(text.encode(), "big")
        state = plistlib.dumps({"version": 1, "type": code("aufx"), "subtype": code(subtype), "manufacturer": code(maker),
                                "name": "Untitled", "jucePluginState": STATE.encode()}, fmt=plistlib.FMT_BINARY)
        first["filterConfigurations"] = [{
            "filterConfigID": "faulty-effect", "pluginID": plugin, "pluginOriginalName": NAME,
            "pluginDisplayName": NAME, "pluginCategory": "Amplifier", "pluginVendor": "Tessaro Tests",
            "pluginURL": "", "activeMixerIDs": [pw.MONITOR_MIX], "filterSettings": base64.b64encode(state).decode()}]
        with open(pw.configuration_file(self.home), "w", encoding="utf-8") as file:
            json.dump(configuration, file)

        scans = self.log().count(SCAN_ENDED)
        process, port = start(self.program, self.env)
        try:
            assert port, "the start with the effect did not serve its control surface"
            pw.wait_until("the scan ended", lambda: self.log().count(SCAN_ENDED) > scans, 60)
            pw.wait_until("the second source recorded", lambda: pw.program_records(SECOND_SOURCE))
            levels = heard_until(self.home, lambda l: in_chain(l[0]) and plays(l[1]) and plays(l[2]), 20)
            print(f"set-up: effect's channel {levels[0]:.2f} dB, other channel {levels[1]:.2f} dB, other program "
                  f"{levels[2]:.2f} dB; a tone alone {TONE_DB:.2f} dB", flush=True)
            assert in_chain(levels[0]) and plays(levels[1]) and plays(levels[2]), levels
            pw.stop(process)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        with open(pw.configuration_file(self.home), encoding="utf-8") as file:
            self.baseline = json.load(file)
        effect = quitting.channel_group(self.baseline)["filterConfigurations"][0]
        assert effect.get("filterSettings"), f"the effect's state was not saved: {effect}"

    def run(self, case):
        verdicts = Verdicts(case)
        print(f"=== {case.word} ({case.when})", flush=True)
        self.reset()
        if case.when == AT_START:
            self.ask_for(case.word)
        desktop = quitting.Desktop() if case.quit == "tray" else None
        self.process = None
        try:
            self.faulty_start(case, verdicts, desktop.environment(self.env) if desktop else self.env, desktop)
        except CaseFailed:
            pass
        finally:
            if self.process and self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            if desktop:
                desktop.close()
            set_default_sink(pw.SINK)
        try:
            self.next_start(case, verdicts)
        except CaseFailed:
            pass
        return verdicts.failures

    def faulty_start(self, case, verdicts, env, desktop):
        process, port = start(self.program, env)
        self.process = process
        if not port:
            began = " (the fault had begun)" if self.entered(case.word) else ""
            verdicts.check(False, f"the start did not serve its control surface within {START_LIMIT:.0f} s{began}"
                           if process.poll() is None else
                           f"the program ended with status {process.returncode} during its start{began}")
            if process.poll() is None:
                levels = hear(self.home)
                verdicts.check(plays(levels[2]), f"the other program's tone on the sink at {levels[2]:.2f} dB")
                quit_program(process, "signal", desktop, verdicts, "a stuck start")
            raise CaseFailed("no start")
        if desktop:
            verdicts.require(wait_for(desktop.tray_item, 60), "no tray icon")
        pid = process.pid
        verdicts.require(wait_for(lambda: pw.program_plays_on(pw.SINK), 30), "the program does not play on the sink")
        if case.when == RUNNING:
            levels = heard_until(self.home, lambda l: in_chain(l[0]), 20)
            verdicts.require(in_chain(levels[0]), f"the effect was not heard in its chain: {levels[0]:.2f} dB")
            self.check_process_running_it(case, verdicts, pid)
            self.ask_for(case.word)
        verdicts.require(wait_for(lambda: self.entered(case.word), 30), "the fault never began")
        if case.when == AT_START:
            self.check_process_running_it(case, verdicts, pid)
        wait_for(lambda: TOLD.search(self.log_of(pid)) or process.poll() is not None,
                 LOAD_WAIT if case.word in LOADING_WORDS else WAIT)
        told = TOLD.search(self.log_of(pid))
        verdicts.require(process.poll() is None,
                         f"the program ended ({process.returncode}) once the fault began")
        verdicts.check(told, "the user was not told of the effect")
        levels = heard_until(self.home, lambda l: plays(l[0]) and plays(l[1]) and plays(l[2]), WAIT)
        print(f"after the fault: effect's channel {levels[0]:.2f} dB, other channel {levels[1]:.2f} dB, "
              f"other program {levels[2]:.2f} dB", flush=True)
        verdicts.check(plays(levels[1]), f"the other channel at {levels[1]:.2f} dB, expected {TONE_DB:.2f}")
        verdicts.check(plays(levels[2]), f"the other program's tone at {levels[2]:.2f} dB, expected {TONE_DB:.2f}")
        verdicts.check(plays(levels[0]), f"the effect's channel at {levels[0]:.2f} dB: not bypassed "
                       f"(expected {TONE_DB:.2f}, {TONE_DB + EFFECT_DB:.2f} with the effect)")
        volume = 71
        try:
            asyncio.run(surface_checks(port, verdicts, self.identifier(), volume))
        except (OSError, asyncio.TimeoutError, websockets.WebSocketException) as error:
            verdicts.check(False, f"the control surface: {error!r}")
        verdicts.check(process.poll() is None and process.pid == pid, "the program did not keep running")
        below = descendants(pid)
        if quit_program(process, case.quit, desktop, verdicts, "after the fault"):
            with open(pw.configuration_file(self.home), encoding="utf-8") as file:
                group = quitting.channel_group(json.load(file))
            verdicts.check(abs(group["volumes"].get(quitting.STREAM_MIX, -1) - volume / 100) < 1e-6,
                           f"the volume change was not saved: {group['volumes']}")
            verdicts.check([f["pluginDisplayName"] for f in group.get("filterConfigurations", [])] == [NAME],
                           f"the effect left its chain: {group.get('filterConfigurations')}")
        self.check_none_left(verdicts, below)

    def check_process_running_it(self, case, verdicts, pid):
        """The effect's process under the desktop's real-time limit, and not the program's."""
        runners = effect_processes(self.library)
        print(f"the effect runs in {runners} (the program is {pid})", flush=True)
        # Once a fault at the start has begun, its host may have been ended already.
        verdicts.check(runners or case.when == AT_START, "no process has the effect's library mapped")
        for runner in runners:
            threads, limits = real_time_threads(runner), rt_timeout(runner)
            if threads is None or limits is None:
                # A host ended by a fault at the start may go while it is looked at.
                print(f"process {runner} has ended", flush=True)
                verdicts.check(case.when == AT_START, f"the effect's process {runner} ended")
                continue
            print(f"process {runner}: RLIMIT_RTTIME {limits} us, real-time threads {threads}", flush=True)
            verdicts.check(limits == [RT_TIME, RT_TIME],
                           f"the effect's process {runner} has RLIMIT_RTTIME {limits}")
            verdicts.check(threads or case.when == AT_START, f"the effect's process {runner} renders without "
                           "real-time priority")
        libraries = plug_in_libraries(pid, self.folders)
        verdicts.check(not libraries, f"the program maps plug-in code while the effect plays: {libraries}")

    def next_start(self, case, verdicts):
        """The fault still asked for: the effect bypassed by its mark, never loaded."""
        marked = [entry for entry in quitting.bypassed_list(self.home) if NAME in entry[-1]]
        for name in os.listdir(self.home):
            if name.startswith("fault.entered-"):
                os.remove(os.path.join(self.home, name))
        self.ask_for(case.word)
        process, port = start(self.program, self.env)
        try:
            verdicts.require(port, f"the next start did not serve its control surface within {START_LIMIT:.0f} s"
                             if process.poll() is None else
                             f"the program ended with status {process.returncode} during the next start")
            verdicts.require(wait_for(lambda: pw.program_plays_on(pw.SINK), 30),
                             "the next start does not play on the sink")
            levels = heard_until(self.home, lambda l: plays(l[0]) and plays(l[1]) and plays(l[2]), 5)
            print(f"next start: effect's channel {levels[0]:.2f} dB, other channel {levels[1]:.2f} dB, "
                  f"other program {levels[2]:.2f} dB", flush=True)
            verdicts.check(all(plays(level) for level in levels), f"the next start does not play as it should: "
                           f"{[round(level, 2) for level in levels]} dB, expected {TONE_DB:.2f}")
            verdicts.check(TOLD_AT_START.search(self.log_of(process.pid)),
                           "the next start did not say the effect is bypassed")
            verdicts.check(not self.entered(case.word), "the next start ran the effect again")
            reasons = [entry[0] for entry in quitting.bypassed_list(self.home) if NAME in entry[-1]]
            verdicts.check(set(reasons) & case.reasons, f"the effect's mark: {marked or reasons}, expected one of "
                           f"{sorted(case.reasons)}")
            below = descendants(process.pid)
            quit_program(process, "signal", None, verdicts, "next start")
            self.check_none_left(verdicts, below)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


def main(program, plugins):
    assert os.environ.get("TESSARO_PIPEWIRE_SESSION"), "runs only inside the private session of its CTest fixture"
    chosen = [case for case in CASES if not os.environ.get("TESSARO_FAULT_CASES")
              or case.word in os.environ["TESSARO_FAULT_CASES"].split(",")]
    players = []
    with tempfile.TemporaryDirectory(prefix="tessaro-effect-faults-") as home:
        fixture = Fixture(program, plugins, home)
        rt_config(home)
        quitting.allow_quit_without_asking(home)
        try:
            make_node(SECOND_SOURCE, "Tessaro Test Source Two", "Audio/Source/Virtual")
            make_node(pw.OTHER_SINK, "Tessaro Test Sink Two", "Audio/Sink")
            for name, frequency, target, prefix in (("tessaro_test_effect_tone", EFFECT_TONE, pw.SOURCE, "input_"),
                                                    ("tessaro_test_channel_tone", CHANNEL_TONE, SECOND_SOURCE, "input_"),
                                                    ("tessaro_test_program_tone", PROGRAM_TONE, pw.SINK, "playback_")):
                players += tone_player(name, frequency)
                pw.link_ports(name, "output_", target, prefix)
            fixture.set_up()
            results = [(case, fixture.run(case)) for case in chosen]
        finally:
            for player in players:
                player.kill()
                player.wait()
            set_default_sink(pw.SINK)
    print("=== effect faults:", flush=True)
    for case, failures in results:
        print(f"{case.word:18} {'ok' if not failures else f'{len(failures)} failed: ' + '; '.join(failures)}",
              flush=True)
    failed = [case.word for case, failures in results if failures]
    assert not failed, f"cases failed: {', '.join(failed)}"
    print("effect faults: ok")


if __name__ == "__main__":
    program_errors.run(main, *sys.argv[1:3])
