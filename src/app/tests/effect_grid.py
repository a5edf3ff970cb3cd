"""Chains of swh's "Simple amplifier" (an LV2 effect; mono, so run once per channel of a stereo
channel) written into MixerConfiguration.json, and the program started on them with its effects
in effect hosts or in its own process (TESSARO_EFFECTS_IN_PROCESS=1); shared by the effect-grid
program test and bench/core-audio/program_effects.py.

Set-ups:
- chain1, chain4, chain16: that many effects in the microphone's channel, active in the monitor mix;
- grid: three channels (the microphone and two more sources) of four effects each, active in the
  monitor and the stream mix (six chains)."""
import base64
import contextlib
import copy
import json
import os
import plistlib
import re
import signal
import subprocess
import time

import program_pipewire_test as pw
import program_quit_test as quitting
from program_effect_faults_test import make_node

NAME = "Simple amplifier"
URI = "http://plugin.org.uk/swh-plugins/amp"
FOUND = re.compile(r'did find plugin "' + NAME + r'" \((/audiounit/aufx/[^)]*)\)')
SCAN_ENDED = "the plug-in scan has ended"
MISSED = re.compile(r"missed their time in (\d+) cycles")
RENDERING = "render in their host"  # the hosts' supervisor's news, as its misses, from its own thread
STREAM_MIX = quitting.STREAM_MIX
STREAM_NODE = quitting.STREAM_NODE
HOST_PROGRAM = "tessaro-effect-host"
LIBRARY = "/usr/lib/lv2/amp-swh.lv2/"
RATE = 48000
MORE_SOURCES = ("tessaro_bench_source_two", "tessaro_bench_source_three")
SOURCES = (pw.SOURCE,) + MORE_SOURCES
SETUPS = {  # name: (channels, effects a channel, mixes)
    "chain1": (1, 1, [pw.MONITOR_MIX]),
    "chain4": (1, 4, [pw.MONITOR_MIX]),
    "chain16": (1, 16, [pw.MONITOR_MIX]),
    "grid": (3, 4, [pw.MONITOR_MIX, STREAM_MIX]),
}


def parents():
    out = {}
    for name in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{name}/stat") as f:
                text = f.read()
            out[int(name)] = int(text[text.rindex(")") + 2:].split()[1])
        except (FileNotFoundError, ProcessLookupError, ValueError):
            pass
    return out


def family(pid):
    """The process and every process under it."""
    tree, found, grown = parents(), {pid}, True
    while grown:
        more = {child for child, parent in tree.items() if parent in found} - found
        found |= more
        grown = bool(more)
    return sorted(found)


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def host_processes(pid):
    """Every process of the program's effect hosts: each host and its warden (both bear the
    host's name)."""
    return [p for p in family(pid) if comm(p) == HOST_PROGRAM[:15]]


def hosts_of(pid):
    """The program's effect hosts, one a chain: each renders in its warden's child."""
    named = set(host_processes(pid))
    tree = parents()
    return sorted(p for p in named if tree.get(p) in named)


def maps_of(pid):
    with open(f"/proc/{pid}/maps", encoding="utf-8", errors="replace") as file:
        return file.read()


def threads(pid):
    """The ids of the running process's threads."""
    try:
        return {int(name) for name in os.listdir(f"/proc/{pid}/task")} | {pid}
    except FileNotFoundError:
        return {pid}


def log_of(home, pid):
    """The lines the running program logged. A line's second field is the id of the thread that
    logged it: the effect hosts' misses come from their supervisor's thread, not the main one."""
    ids = {str(t) for t in threads(pid)}
    return "\n".join(line for line in quitting.log_text(home).splitlines() if set(line.split()[1:2]) & ids)


def missed(home, pid):
    """Cycles the program's effects missed so far, as its log counts them (at most a line a second a
    chain); the program still runs."""
    return sum(int(n) for n in MISSED.findall(log_of(home, pid)))


def make_sources():
    """The grid's two sources beside the session's microphone."""
    for source in MORE_SOURCES:
        make_node(source, source, "Audio/Source/Virtual")


def prepare(program, home, env):
    """A first start makes the configuration and finds the effect: the baseline and its plug-in id."""
    process, _ = pw.start(program, env)
    try:
        pw.wait_until("the effect found", lambda: FOUND.search(quitting.log_text(home)), 90)
        pw.wait_until("the scan ended", lambda: SCAN_ENDED in quitting.log_text(home), 90)
        pw.stop(process)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    with open(pw.configuration_file(home), encoding="utf-8") as file:
        return json.load(file), FOUND.search(quitting.log_text(home)).group(1)


def gain_state(plugin, gain_db):
    """An effect's saved settings: the amplifier's gain, as an LV2 preset."""
    subtype, maker = plugin.split("/")[3:5]
    preset = ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
              f"<urn:tessaro:lv2-state> a pset:Preset ; lv2:appliesTo <{URI}> ; lv2:port [ lv2:symbol \"gain\" ; "
              f"pset:value \"{gain_db}\"^^<http://www.w3.org/2001/XMLSchema#float> ] .\n")
    code = lambda text: int.from_bytes(text.encode(), "big")
    state = plistlib.dumps({"version": 1, "type": code("aufx"), "subtype": code(subtype), "manufacturer": code(maker),
                            "name": "Untitled", "jucePluginState": preset.encode()}, fmt=plistlib.FMT_BINARY)
    return base64.b64encode(state).decode()


def configure(home, baseline, plugin, setup, gain_db=None):
    """The set-up written into the saved file, every channel at full volume in its mixes; each
    effect at gain_db (its default, 0 dB, when None)."""
    channels, effects, mixes = SETUPS[setup]
    configuration = copy.deepcopy(baseline)
    inputs = configuration["configuration"]["inputs"]
    first = quitting.channel_group(configuration)
    groups = [first]
    for source in MORE_SOURCES[:channels - 1]:
        other = json.loads(json.dumps(first).replace(pw.SOURCE, source))
        other["identifier"] = f"{first['identifier']} {source}"
        inputs.append(other)
        groups.append(other)
    for mix in mixes:
        pw.set_volume(inputs, mix, 1.0)
    for c, group in enumerate(groups):
        group["filterConfigurations"] = [dict({
            "filterConfigID": f"bench-{c}-{e}", "pluginID": plugin, "pluginOriginalName": NAME,
            "pluginDisplayName": NAME, "pluginCategory": "Amplifier", "pluginVendor": "Steve Harris",
            "pluginURL": "", "activeMixerIDs": list(mixes)},
            **({} if gain_db is None else {"filterSettings": gain_state(plugin, gain_db)})) for e in range(effects)]
    with open(pw.configuration_file(home), "w", encoding="utf-8") as file:
        json.dump(configuration, file)
    return channels * effects, channels * len(mixes)


def force_quantum(frames):
    """clock.force-quantum of the session's graph (0: none)."""
    pw.tool("pw-metadata", "-n", "settings", "0", "clock.force-quantum", str(frames))


def stop_helper(helper):
    helper.send_signal(signal.SIGINT)
    try:
        helper.wait(timeout=10)
    except subprocess.TimeoutExpired:
        helper.kill()
        helper.wait()


@contextlib.contextmanager
def started(program, home, env, setup, hosted):
    """The program started on the set-up saved before, its effects hosted or in its own process:
    yields its process once it plays on the sink, records every source of the set-up, "Tessaro
    Stream" is recorded (into /dev/null) where the set-up has the stream mix, every chain has its
    host (hosted) and the effect's library is mapped in the program only in process; quit at the
    end of the block, which must exit cleanly."""
    channels, _, mixes = SETUPS[setup]
    chains = channels * len(mixes)
    env = dict(env)
    if not hosted:
        env["TESSARO_EFFECTS_IN_PROCESS"] = "1"
    scans = quitting.log_text(home).count(SCAN_ENDED)
    process, _ = pw.start(program, env)
    helpers = []
    try:
        pid = process.pid
        pw.wait_until("the scan ended", lambda: quitting.log_text(home).count(SCAN_ENDED) > scans, 90)
        pw.wait_until("the program playing on the sink", lambda: pw.program_plays_on(pw.SINK), 30)
        for source in MORE_SOURCES[:channels - 1]:
            pw.wait_until(f"{source} recorded", lambda s=source: pw.program_records(s), 30)
        if STREAM_MIX in mixes:
            helpers.append(subprocess.Popen(["pw-record", "--target", STREAM_NODE, "/dev/null"],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if hosted:
            pw.wait_until(f"{chains} effect hosts", lambda: len(hosts_of(pid)) >= chains, 60)
            # The lines its misses are read from hold its effect hosts' supervisor's.
            pw.wait_until("the hosts' news in the program's lines", lambda: RENDERING in log_of(home, pid), 30)
        time.sleep(3)
        mapped = LIBRARY in maps_of(pid)
        assert mapped != hosted, f"the effect's library {'is' if mapped else 'is not'} mapped in the program"
        yield process
        pw.stop(process)
    finally:
        for helper in helpers:
            stop_helper(helper)
        if process.poll() is None:
            process.kill()
            process.wait()
