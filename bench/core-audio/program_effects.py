#!/usr/bin/env python3
"""What effect hosts cost through the real program in a private session, against the same chains
run in the program's process (TESSARO_EFFECTS_IN_PROCESS=1), started in turns in one run.

Set-ups, each written into MixerConfiguration.json before the start, of swh's "Simple amplifier"
(an LV2 effect at 0 dB; mono, so run once per channel of the stereo channel):
- chain1, chain4, chain16: that many effects in the microphone's channel, active in the monitor mix;
- grid: three channels (the microphone and two more sources) of four effects each, active in the
  monitor and the stream mix (six chains), "Tessaro Stream" recorded meanwhile.
For each quantum named (clock.force-quantum, 1024 256 128 by default), over 10 s while a click
train plays into the microphone: the CPU of the program and of every process it started (its
effect hosts), in percent of one core and in microseconds a cycle per effect; the click delay from
the microphone to the monitor sink (median, in frames, as program_latency.py measures it) and how
many clicks came through; the cycles the program logged as missed ("missed their time in N cycles",
logged once a second). Then, per set-up and quantum, the hosted figures beside the in-process ones:
CPU ratio and frames added. The benchmark judges nothing.

    scripts/pipewire-session.sh run build/pw-bench /usr/bin/python3 bench/core-audio/program_effects.py \\
        build/src/app/Tessaro [quantum...]
(TESSARO_BENCH_SETUPS=chain1,grid runs only those set-ups.)
"""
import copy
import json
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "src", "app", "tests"))
sys.path.insert(0, HERE)

import program_latency as latency  # noqa: E402
import program_pipewire_test as pw  # noqa: E402
import program_quit_test as quitting  # noqa: E402
from program_effect_faults_test import make_node  # noqa: E402

NAME = "Simple amplifier"
FOUND = re.compile(r'did find plugin "' + NAME + r'" \((/audiounit/aufx/[^)]*)\)')
SCAN_ENDED = "the plug-in scan has ended"
MISSED = re.compile(r"missed their time in (\d+) cycles")
STREAM_MIX = quitting.STREAM_MIX
HOST_PROGRAM = "tessaro-effect-host"
LIBRARY = "/usr/lib/lv2/amp-swh.lv2/"
RATE = 48000
SECONDS = 10
MORE_SOURCES = ("tessaro_bench_source_two", "tessaro_bench_source_three")
SETUPS = {  # name: (channels, effects a channel, mixes)
    "chain1": (1, 1, [pw.MONITOR_MIX]),
    "chain4": (1, 4, [pw.MONITOR_MIX]),
    "chain16": (1, 16, [pw.MONITOR_MIX]),
    "grid": (3, 4, [pw.MONITOR_MIX, STREAM_MIX]),
}


def cpu_nanos(pid):
    """Every thread of the process on a CPU (schedstat), 0 once it is gone."""
    total = 0
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (FileNotFoundError, ProcessLookupError):
                pass
    except (FileNotFoundError, ProcessLookupError):
        pass
    return total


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


def hosts_of(pid):
    return [p for p in family(pid) if comm(p) == HOST_PROGRAM[:15]]


def pw_maps(pid):
    with open(f"/proc/{pid}/maps", encoding="utf-8", errors="replace") as file:
        return file.read()


def log_of(home, pid):
    """The log's lines of the process's threads (a line names its thread, not its process: misses
    are logged by the effect hosts' supervisor thread)."""
    try:
        threads = set(os.listdir(f"/proc/{pid}/task"))
    except FileNotFoundError:
        threads = {str(pid)}
    return "\n".join(line for line in quitting.log_text(home).splitlines() if line.split()[1:2] and
                     line.split()[1] in threads)


def missed(home, pid):
    return sum(int(n) for n in MISSED.findall(log_of(home, pid)))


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


def configure(home, baseline, plugin, setup):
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
        group["filterConfigurations"] = [{
            "filterConfigID": f"bench-{c}-{e}", "pluginID": plugin, "pluginOriginalName": NAME,
            "pluginDisplayName": NAME, "pluginCategory": "Amplifier", "pluginVendor": "Steve Harris",
            "pluginURL": "", "activeMixerIDs": list(mixes)} for e in range(effects)]
    with open(pw.configuration_file(home), "w", encoding="utf-8") as file:
        json.dump(configuration, file)
    return channels * effects, channels * len(mixes)


def run(program, home, env, setup, hosted, quanta):
    """One start: {quantum: figures}."""
    chains = SETUPS[setup][0] * len(SETUPS[setup][2])
    env = dict(env)
    if not hosted:
        env["TESSARO_EFFECTS_IN_PROCESS"] = "1"
    scans = quitting.log_text(home).count(SCAN_ENDED)
    process, _ = pw.start(program, env)
    helpers = []
    results = {}
    try:
        pid = process.pid
        pw.wait_until("the scan ended", lambda: quitting.log_text(home).count(SCAN_ENDED) > scans, 90)
        pw.wait_until("the program playing on the sink", lambda: pw.program_plays_on(pw.SINK), 30)
        if SETUPS[setup][0] > 1:
            for source in MORE_SOURCES[:SETUPS[setup][0] - 1]:
                pw.wait_until(f"{source} recorded", lambda s=source: pw.program_records(s), 30)
        if STREAM_MIX in SETUPS[setup][2]:
            helpers.append(subprocess.Popen(["pw-record", "--target", "NorvaneTessaroStreamIn", "/dev/null"],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if hosted:
            pw.wait_until(f"{chains} effect hosts", lambda: len(hosts_of(pid)) >= chains, 60)
        clicks = f"{home}/clicks.wav"
        player = subprocess.Popen(["pw-play", "-P", '{ node.name = "lat_player" node.autoconnect = false }', clicks],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        helpers.append(player)
        assert latency.wait_port("lat_player:output_FL")
        latency.tool("pw-link", "lat_player:output_FL", "tessaro_test_source:input_FL")
        latency.tool("pw-link", "lat_player:output_FR", "tessaro_test_source:input_FR")
        time.sleep(3)
        mapped = LIBRARY in pw_maps(pid)
        assert mapped != hosted, f"the effect's library {'is' if mapped else 'is not'} mapped in the program"
        for q in quanta:
            latency.tool("pw-metadata", "-n", "settings", "0", "clock.force-quantum", str(q))
            time.sleep(2)
            processes = family(pid)
            hosts = len(hosts_of(pid))
            cpu0, missed0, began = sum(cpu_nanos(p) for p in processes), missed(home, pid), time.monotonic()
            delays = latency.measure(home, "tessaro_test_sink:monitor_FL", f"rec_{setup}_{int(hosted)}_{q}",
                                     SECONDS)
            elapsed = time.monotonic() - began
            time.sleep(1.2)  # the last second's misses are logged
            cpu1, missed1 = sum(cpu_nanos(p) for p in processes), missed(home, pid)
            cycles = elapsed * RATE / q
            cpu = (cpu1 - cpu0) / 1e9
            results[q] = {
                "cpu_pct": 100 * cpu / elapsed,
                "us_per_cycle": cpu * 1e6 / cycles,
                "frames": statistics.median(delays) if delays else None,
                "clicks": len(delays),
                "missed": missed1 - missed0,
                "hosts": hosts,
            }
            print(f"{setup} {'hosted' if hosted else 'in process'} quantum {q}: {results[q]}", flush=True)
        pw.stop(process)
    finally:
        latency.tool("pw-metadata", "-n", "settings", "0", "clock.force-quantum", "0")
        for helper in helpers:
            helper.send_signal(signal.SIGINT)
            try:
                helper.wait(timeout=10)
            except subprocess.TimeoutExpired:
                helper.kill()
        if process.poll() is None:
            process.kill()
            process.wait()
    return results


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def main(program, quanta):
    setups = [s for s in os.environ.get("TESSARO_BENCH_SETUPS", ",".join(SETUPS)).split(",") if s]
    with tempfile.TemporaryDirectory(prefix="tessaro-effects-") as home:
        env = pw.environment(home)
        env["LV2_PATH"] = "/usr/lib/lv2"
        for source in MORE_SOURCES:
            make_node(source, source, "Audio/Source/Virtual")
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", f"{home}/clicks.wav", "synth", "0.001", "square", "1000",
                        "pad", "0", "0.499", "repeat", "239"], check=True)
        baseline, plugin = prepare(program, home, env)
        print(f"load {load()} on {os.cpu_count()} cores; effect {plugin}", flush=True)
        table = []
        for setup in setups:
            configure(home, baseline, plugin, setup)
            hosted = run(program, home, env, setup, True, quanta)
            plain = run(program, home, env, setup, False, quanta)
            for q in quanta:
                h, p = hosted[q], plain[q]
                added = None if h["frames"] is None or p["frames"] is None else int(h["frames"] - p["frames"])
                table.append((setup, q, h, p, added))
            print(f"load {load()}", flush=True)
        print("set-up  quantum  hosts  hosted %  in process %  ratio  added us a cycle: per effect, per chain  "
              "frames added  clicks hosted/in process  missed", flush=True)
        for setup, q, h, p, added in table:
            channels, effects, mixes = SETUPS[setup]
            ratio = h["cpu_pct"] / p["cpu_pct"] if p["cpu_pct"] else float("nan")
            extra = h["us_per_cycle"] - p["us_per_cycle"]
            print(f"{setup:<7} {q:>7} {h['hosts']:>6} {h['cpu_pct']:9.1f} {p['cpu_pct']:13.1f} {ratio:6.2f}  "
                  f"{extra / (channels * effects * len(mixes)):19.1f} {extra / (channels * len(mixes)):10.1f}  "
                  f"{added!s:>12}  {h['clicks']:>5}/{p['clicks']:<5}  {h['missed']}", flush=True)

if __name__ == "__main__":
    main(sys.argv[1], [int(q) for q in sys.argv[2:]] or [1024, 256, 128])
