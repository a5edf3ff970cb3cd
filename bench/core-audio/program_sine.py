#!/usr/bin/env python3
"""A steady 441 Hz sine from the session's source through the whole program and, at the same time,
through PipeWire's own pw-loopback into a second sink that drives the graph, optionally while a
load command runs (restarted whenever it ends): per round of 20 s, the discontinuities recorded
from the monitor mix's sink, from "Tessaro Stream" and from the loopback's sink, and, from
pw-profiler, how often the program's input node and the loopback's capture node were woken in
time and still missed the cycle's deadline, against how often a node upstream made them late.
Both paths share the source, the player and the moment, so a load that varies hits both alike;
the sine's breaks count every node of a path, the test's own player and recorders too, the
deadline misses only the node's own.

    scripts/pipewire-session.sh run build/pw-bench python3 bench/core-audio/program_sine.py \
        build/src/app/Tessaro 1024 4 [--from 1024] [--busy 15] [-- sh -c "ninja -C <a build tree> -t clean && ninja -C <it> -j8"]

--from Q starts each round's program at quantum Q and changes the graph to the measured quantum
while it plays, before the recording starts (as a desktop that switches between quanta does).
--busy N keeps N processes busy at nice 10 all through (one per core: a machine that is busy
but leaves the real-time threads their cores), started and ended by their own ids.
"""
import json
import math
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "app", "tests"))
from program_pipewire_latency_test import first_start_at_full_volume, force_quantum  # noqa: E402
from program_pipewire_test import (SINK, SOURCE, environment, link_ports, play_into_source,  # noqa: E402
                                   program_plays_on, program_records, start, stop, tool, wait_until)
from steady_measure import RATE, read_channel  # noqa: E402

FREQUENCY, AMPLITUDE, SECONDS = 441.0, 0.25, 20
STREAM_NODE = "NorvaneTessaroStreamIn"
LOOPBACK_SINK = "tessaro_bench_loopback_sink"
INPUT_NODES = ("tessaro.input", "lb_in")


def discontinuities(s):
    """A pure sine's second difference is -w^2 x; a jump or a gap leaves far more. Breaks closer
    than 50 frames count once; the first and last 0.1 s are left out."""
    w2 = (2 * math.pi * FREQUENCY / RATE) ** 2
    limit = AMPLITUDE * w2 * 4
    begin = next(i for i, x in enumerate(s) if abs(x) > 0.1) + RATE // 10
    count, last = 0, -100
    for i in range(begin + 1, len(s) - RATE // 10):
        if abs(s[i + 1] - 2 * s[i] + s[i - 1] + w2 * s[i]) > limit:
            if i - last > 50:
                count += 1
            last = i
    return count


def recorder(node, prefix, name, home):
    path = os.path.join(home, name + ".wav")
    process = subprocess.Popen(["pw-record", "-P", f'{{ node.name = "{name}" node.autoconnect = false }}', "--format",
                                "f32", "--rate", str(RATE), "--channels", "2", path],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    link_ports(node, prefix, name, "input_")
    return process, path


def deadline_misses(profile, dump, quantum_us):
    """{input node: (woken in time and late, made late upstream)} from pw-profiler's log: per cycle
    the driver's four fields, then eight per follower (id, signal, awake, finish, awake - signal,
    finish - awake, status, xruns; times from the cycle's start, status 3 finished)."""
    names = {str(o["id"]): o["info"]["props"].get("node.name") for o in json.loads(dump)
             if o.get("type") == "PipeWire:Interface:Node"}
    misses = {node: [0, 0] for node in INPUT_NODES}
    for line in profile.splitlines():
        fields = [x.strip() for x in line.split("\t")]
        if not all(fields[:4]):
            continue
        for i in range(4, len(fields) - 7, 8):
            block = fields[i:i + 8]
            node = names.get(block[0]) if all(block) else None
            if node not in misses:
                continue
            signal_us, finish_us, status = int(block[1]), int(block[3]), int(block[6])
            if signal_us > quantum_us:
                misses[node][1] += 1
            elif status != 3 or finish_us > quantum_us:
                misses[node][0] += 1
    return misses


def measured(home, recorders, quantum, tag):
    """Records for SECONDS with the profiler running; the discontinuities of each recording and
    the input nodes' misses."""
    dump = tool("pw-dump")
    profile = os.path.join(home, f"profile-{tag}.log")
    profiler = subprocess.Popen(["pw-profiler", "-o", profile], cwd=home, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    time.sleep(SECONDS)
    profiler.send_signal(signal.SIGINT)
    profiler.wait()
    for process, _ in recorders:
        process.send_signal(signal.SIGINT)
        process.wait()
    with open(profile) as f:
        misses = deadline_misses(f.read(), dump, quantum * 1e6 / RATE)
    return [discontinuities(read_channel(path, 0, SECONDS)) for _, path in recorders], misses


def busy(count):
    """count processes that spin at nice 10, ended by their ids (kill_busy)."""
    return [subprocess.Popen(["nice", "-n", "10", sys.executable, "-c", "while True: pass"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for _ in range(count)]


def kill_busy(processes):
    for process in processes:
        process.kill()
        process.wait()


class Load:
    def __init__(self, argv):
        self.argv, self.process = argv, None

    def keep(self):
        if self.argv and (self.process is None or self.process.poll() is not None):
            # A group of its own: a shell's children (the build it runs) end with it.
            self.process = subprocess.Popen(self.argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                            start_new_session=True)

    def end(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


def main():
    args = sys.argv[1:]
    load_argv = args[args.index("--") + 1:] if "--" in args else []
    args = args[:args.index("--")] if "--" in args else args
    changed_from, spinners = None, 0
    if "--busy" in args:
        spinners = int(args[args.index("--busy") + 1])
        del args[args.index("--busy"):args.index("--busy") + 2]
    if "--from" in args:
        changed_from = int(args[args.index("--from") + 1])
        del args[args.index("--from"):args.index("--from") + 2]
    program, quantum, rounds = args[0], int(args[1]), int(args[2]) if len(args) > 2 else 3
    with tempfile.TemporaryDirectory(prefix="program-sine-") as home:
        env = environment(home)
        first_start_at_full_volume(program, env, home)
        sine = os.path.join(home, "sine.wav")
        tool("sox", "-n", "-r", str(RATE), "-c", "2", "-b", "32", "-e", "floating-point", sine, "synth",
             str(SECONDS + 15), "sine", str(FREQUENCY), "vol", str(AMPLITUDE))
        # The loopback's sink drives the graph, so it plays every cycle as a device does: a sink
        # that follows stalls with the loopback when the source stalls, and its recorder with it,
        # which hides the loopback's dropouts (the program's sink runs on the program's clock).
        tool("pw-cli", "create-node", "adapter",
             f'{{ factory.name = support.null-audio-sink node.name = "{LOOPBACK_SINK}" media.class = Audio/Sink '
             'priority.driver = 30000 object.linger = true audio.position = [ FL FR ] audio.rate = 48000 }')
        force_quantum(quantum)
        load = Load(load_argv)
        load.keep()
        spinning = busy(spinners)
        totals = [0, 0, 0]
        time.sleep(10 if load_argv else 0)
        try:
            for r in range(rounds):
                load.keep()
                if changed_from:
                    force_quantum(changed_from)
                process, _ = start(program, env)
                player = loop = None
                try:
                    wait_until("plays", lambda: program_plays_on(SINK))
                    wait_until("records", lambda: program_records(SOURCE))
                    player = play_into_source(sine)
                    if changed_from:
                        time.sleep(2)
                        force_quantum(quantum)
                    loop = subprocess.Popen(
                        ["pw-loopback", "--capture-props", "node.name=lb_in node.autoconnect=false",
                         "--playback-props", "node.name=lb_out node.autoconnect=false"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    link_ports(SOURCE, "capture_", "lb_in", "input_")
                    link_ports("lb_out", "output_", LOOPBACK_SINK, "playback_")
                    time.sleep(2)
                    recorders = [recorder(SINK, "monitor_", f"speakers{r}", home),
                                 recorder(STREAM_NODE, "capture_", f"stream{r}", home),
                                 recorder(LOOPBACK_SINK, "monitor_", f"loopback{r}", home)]
                    time.sleep(1)
                    (speakers, stream, looped), misses = measured(home, recorders, quantum, str(r))
                finally:
                    for helper in (loop, player):
                        if helper:
                            helper.kill()
                            helper.wait()
                    if process.poll() is None:
                        stop(process)
                own, upstream = misses["tessaro.input"]
                lb_own, lb_upstream = misses["lb_in"]
                totals = [t + n for t, n in zip(totals, (speakers, stream, looped))]
                how = (f" (changed from {changed_from})" if changed_from else "") + (f", {spinners} busy" if spinners else "")
                print(f"round {r}, quantum {quantum}{how}: the program: speakers {speakers}, \"Tessaro Stream\" {stream} "
                      f"discontinuities, its input node late {own} times (made late upstream {upstream}); "
                      f"pw-loopback: {looped} discontinuities, its capture node late {lb_own} times "
                      f"(made late upstream {lb_upstream})", flush=True)
            minutes = rounds * SECONDS / 60
            speakers, stream, looped = (n / minutes for n in totals)
            print(f"quantum {quantum}{how}, {rounds} rounds: breaks per minute: speakers {speakers:.1f}, "
                  f"\"Tessaro Stream\" {stream:.1f}, pw-loopback {looped:.1f}; against pw-loopback: speakers "
                  f"{speakers / max(looped, 1e-9):.2f}x, \"Tessaro Stream\" {stream / max(looped, 1e-9):.2f}x", flush=True)
        finally:
            load.end()
            kill_busy(spinning)
            tool("pw-metadata", "-n", "settings", "0", "clock.force-quantum", "0", check=False)
            for node in json.loads(tool("pw-dump")):
                if node.get("info", {}).get("props", {}).get("node.name") == LOOPBACK_SINK:
                    tool("pw-cli", "destroy", str(node["id"]), check=False)


if __name__ == "__main__":
    main()
