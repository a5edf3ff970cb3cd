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
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "src", "app", "tests"))
sys.path.insert(0, HERE)

import effect_grid as grid  # noqa: E402
import program_latency as latency  # noqa: E402
from effect_grid import RATE, SETUPS  # noqa: E402

SECONDS = 10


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


def run(program, home, env, setup, hosted, quanta):
    """One start: {quantum: figures}."""
    results = {}
    player = None
    try:
        with grid.started(program, home, env, setup, hosted) as process:
            pid = process.pid
            clicks = f"{home}/clicks.wav"
            player = subprocess.Popen(["pw-play", "-P", '{ node.name = "lat_player" node.autoconnect = false }',
                                       clicks], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            assert latency.wait_port("lat_player:output_FL")
            latency.tool("pw-link", "lat_player:output_FL", "tessaro_test_source:input_FL")
            latency.tool("pw-link", "lat_player:output_FR", "tessaro_test_source:input_FR")
            for q in quanta:
                grid.force_quantum(q)
                time.sleep(2)
                processes = grid.family(pid)
                hosts = len(grid.hosts_of(pid))
                cpu0, missed0, began = sum(cpu_nanos(p) for p in processes), grid.missed(home, pid), time.monotonic()
                delays = latency.measure(home, "tessaro_test_sink:monitor_FL", f"rec_{setup}_{int(hosted)}_{q}",
                                         SECONDS)
                elapsed = time.monotonic() - began
                time.sleep(1.2)  # the last second's misses are logged
                cpu1, missed1 = sum(cpu_nanos(p) for p in processes), grid.missed(home, pid)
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
    finally:
        grid.force_quantum(0)
        if player is not None:
            grid.stop_helper(player)
    return results


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def main(program, quanta):
    setups = [s for s in os.environ.get("TESSARO_BENCH_SETUPS", ",".join(SETUPS)).split(",") if s]
    with tempfile.TemporaryDirectory(prefix="tessaro-effects-") as home:
        env = grid.pw.environment(home)
        env["LV2_PATH"] = "/usr/lib/lv2"
        grid.make_sources()
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", f"{home}/clicks.wav", "synth", "0.001", "square", "1000",
                        "pad", "0", "0.499", "repeat", "239"], check=True)
        baseline, plugin = grid.prepare(program, home, env)
        print(f"load {load()} on {os.cpu_count()} cores; effect {plugin}", flush=True)
        table = []
        for setup in setups:
            grid.configure(home, baseline, plugin, setup)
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
