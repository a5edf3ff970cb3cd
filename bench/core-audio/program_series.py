#!/usr/bin/env python3
"""A slow ramp from the session's source through the whole program while the graph's quantum and
rate change again and again: where the frames of the monitor mix's sink and of "Tessaro Stream"
break (a run of silence, or a jump: frames lost or repeated), how long each break is, and the
delay behind the source at the end, against a recorder of the source itself (breaks of the
player or the graph show there too).

The ramp rises by 0.5 over RAMP_FRAMES and falls back: each sample says which frame of the ramp
it is, so a lost run of n frames is a jump of n, a run of silence shows as such, and the delay
against the source is read from any sample (modulo the ramp's period).

    scripts/pipewire-session.sh run build/pw-series python3 bench/core-audio/program_series.py \
        build/src/app/Tessaro [changes] [seconds between changes] [seed]

SERIES_STEPS=q1024,r44100,... gives the changes instead of a random series (q: quantum, r: rate);
SERIES_KEEP=folder keeps the recording and the schedule (python3 program_series.py --analyse
folder reads them again); SERIES_JSON=file writes the figures; SERIES_VERBOSE=1 lists every
break. A player linked into the session's source may stop for good when the program's input
stream is connected again at a rate change (pw-play's stream pauses after its format is set
anew): the source's channel then shows silence from there on, and the outputs with it.
"""
import json
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "app", "tests"))
from program_pipewire_latency_test import first_start_at_full_volume  # noqa: E402
from program_pipewire_test import (SINK, SOURCE, environment, play_into_source, program_plays_on,  # noqa: E402
                                   program_records, start, stop, tool, wait_until)

RATE = 48000
RAMP_FRAMES = 96000
RAMP_LOW, RAMP_HIGH = -0.25, 0.25
STREAM_NODE = "NorvaneTessaroStreamIn"
QUANTA = (64, 128, 256, 333, 512, 1000, 1024, 2048, 4096, 8192)
RATES = (44100, 48000, 96000)


def ramp(path, seconds):
    frames = bytearray()
    step = (RAMP_HIGH - RAMP_LOW) / RAMP_FRAMES
    for f in range(RATE * seconds):
        v = RAMP_LOW + (f % RAMP_FRAMES) * step
        frames += struct.pack("<ff", v, v)
    raw = path + ".f32"
    with open(raw, "wb") as file:
        file.write(frames)
    tool("sox", "-t", "f32", "-r", str(RATE), "-c", "2", raw, "-b", "32", "-e", "floating-point", path)
    os.unlink(raw)


def recorder(home):
    """One recorder of three channels, so that the three share one time line: the source (FL), the
    sink's monitor (FR) and "Tessaro Stream" (FC)."""
    path = os.path.join(home, "recorded.wav")
    process = subprocess.Popen(["pw-record", "-P", '{ node.name = "series_recorder" node.autoconnect = false }',
                                "--format", "f32", "--rate", str(RATE), "--channels", "3", "--channel-map", "FL,FR,FC",
                                path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for port, channel in ((f"{SOURCE}:capture_FL", "FL"), (f"{SINK}:monitor_FL", "FR"), (f"{STREAM_NODE}:capture_FL", "FC")):
        target = f"series_recorder:input_{channel}"
        wait_until(port, lambda: port in tool("pw-link", "-o"))
        wait_until(target, lambda: target in tool("pw-link", "-i"))
        tool("pw-link", port, target)
    return process, path


def samples(path, channel):
    raw = subprocess.run(["sox", path, "-t", "f32", "-c", "1", "-", "remix", str(channel)], capture_output=True,
                         timeout=120, check=True).stdout
    return struct.unpack(f"<{len(raw) // 4}f", raw[:len(raw) // 4 * 4])


def breaks(x):
    """[(sample, silent frames, shift)]: each break of the ramp, silence and jumps within 200
    frames of each other taken as one (the resamplers ring around a break): how many frames of
    it were exact silence, and how far the ramp moved across it beyond the frames that passed
    (frames lost > 0, repeated < 0). The ramp's fall at the end of each period is no break. And
    the ramp's frame (phase) per sample, None where silent."""
    step = (RAMP_HIGH - RAMP_LOW) / RAMP_FRAMES
    begin = next((i for i, v in enumerate(x) if abs(v) > 1e-4), len(x))
    phase = [None] * len(x)
    for k in range(begin, len(x)):
        if x[k] != 0.0:
            phase[k] = (x[k] - RAMP_LOW) / step

    def fall(p):
        return p < 200 or p > RAMP_FRAMES - 200

    odd = []
    for k in range(begin + 1, len(x)):
        p, q = phase[k], phase[k - 1]
        if p is None or q is None:
            if x[k] == 0.0 and x[k - 1] == 0.0 or (p is None) != (q is None):
                odd.append(k)
            continue
        if not fall(p) and not fall(q) and abs(p - q - 1) > 8:
            odd.append(k)
    found = []
    i = 0
    while i < len(odd):
        j = i
        while j + 1 < len(odd) and odd[j + 1] - odd[j] < 200:
            j += 1
        a, b = odd[i] - 1, odd[j]
        before = next((k for k in range(a, max(begin, a - 400), -1) if phase[k] is not None and not fall(phase[k])),
                      None)
        after = next((k for k in range(b + 50, min(len(x), b + 600)) if phase[k] is not None and not fall(phase[k])),
                     None)
        silent = sum(1 for k in range(a, b + 1) if x[k] == 0.0)
        shift = None
        if before is not None and after is not None:
            shift = (phase[after] - phase[before] - (after - before)) % RAMP_FRAMES
            if shift > RAMP_FRAMES / 2:
                shift -= RAMP_FRAMES
            shift = round(shift)
        if b < len(x) - 600:
            found.append((odd[i], silent, shift))
        i = j + 1
    return found, phase


def delay_at(phase_ref, phase, at, window=2000):
    """The recording's delay behind the reference near sample at (frames, modulo the ramp)."""
    diffs = []
    for k in range(max(0, at - window), min(len(phase), len(phase_ref), at + window)):
        if phase[k] is None:
            continue
        # The reference sample at k has phase_ref[k]; the recording's phase[k] was the source's at
        # k - d: d = phase_ref[k] - phase[k] (mod the period).
        if phase_ref[k] is None:
            continue
        d = (phase_ref[k] - phase[k]) % RAMP_FRAMES
        diffs.append(d)
    if not diffs:
        return None
    diffs.sort()
    return diffs[len(diffs) // 2]


def analyse(path, schedule):
    """Per output: its breaks, those not the source's (per minute), and silence at the end; per
    step of the schedule, each output's delay behind the source 1.2 s before the next change (in
    frames of the recording and in the step's quanta) and the breaks of each channel in it."""
    recs = {name: samples(path, c) for c, name in enumerate(("ref", "sink", "stream"), 1)}
    n = min(len(v) for v in recs.values())
    found, phases = {}, {}
    for name in recs:
        found[name], phases[name] = breaks(recs[name][:n])
    ref_at = [s for s, _, _ in found["ref"]]
    result = {"seconds": n / RATE, "schedule": schedule, "steps": []}
    for name in ("ref", "sink", "stream"):
        own = found[name]
        if name != "ref":
            # Breaks of the source itself reach the outputs a delay later: only the others count.
            own = []
            for s, silent, shift in found[name]:
                d = delay_at(phases["ref"], phases[name], s)
                d = d if d is not None and d < 20000 else 0
                if not any(abs(s - d - r) < 2000 for r in ref_at):
                    own.append((s, silent, shift))
        tail = recs[name][n - RATE:n]
        silent_end = max((abs(v) for v in tail), default=0) < 1e-4
        result[name] = {"breaks": len(found[name]), "own": len(own), "silent_at_end": silent_end,
                        "list": [(round(s / RATE, 3), silent, shift) for s, silent, shift in own]}
        mine = "" if name == "ref" else f", {len(own)} not the source's ({len(own) * 60 / (n / RATE):.1f}/min)"
        print(f"{name}: {len(found[name])} breaks ({len(found[name]) * 60 / (n / RATE):.1f}/min){mine}, "
              f"silent at the end: {silent_end}", flush=True)
        if os.environ.get("SERIES_VERBOSE"):
            for s, silent, shift in own:
                print(f"   {s / RATE:8.3f} s: {silent} frames silent, moved {shift}", flush=True)
    quantum, rate = 1024, 48000
    for i, (t0, q, r) in enumerate(schedule):
        last = i == len(schedule) - 1
        quantum = q or (1024 if last else quantum)
        rate = r or (48000 if last else rate)
        t1 = schedule[i + 1][0] if not last else n / RATE - 0.5
        at = int((t1 - 1.2) * RATE)
        cycle = quantum * RATE / rate  # the step's quantum in frames of the recording
        delays = {name: delay_at(phases["ref"], phases[name], at, 4000) for name in ("sink", "stream")}
        counts = {name: sum(1 for s, _, _ in found[name] if t0 * RATE <= s < t1 * RATE) for name in recs}
        result["steps"].append({"at": t0, "quantum": quantum, "rate": rate, "delays": delays, "breaks": counts})

        def shown(d):
            return "    none        " if d is None else f"{d:7.0f} ({d / cycle:5.2f} q)"
        print(f"{t0:7.2f} s, quantum {quantum:5d} at {rate:6d} Hz: delay sink {shown(delays['sink'])}, stream "
              f"{shown(delays['stream'])}; breaks source {counts['ref']}, sink {counts['sink']}, stream "
              f"{counts['stream']}", flush=True)
    return result


def main():
    args = sys.argv[1:]
    if args[0] == "--analyse":
        with open(os.path.join(args[1], "schedule.json")) as f:
            schedule = json.load(f)
        analyse(os.path.join(args[1], "recorded.wav"), schedule)
        return
    program = args[0]
    changes = int(args[1]) if len(args) > 1 else 60
    interval = float(args[2]) if len(args) > 2 else 1.5
    seed = int(args[3]) if len(args) > 3 else 1
    rng = random.Random(seed)
    steps = [s for s in os.environ.get("SERIES_STEPS", "").split(",") if s]
    seconds = int((len(steps) if steps else changes) * interval + 12)
    with tempfile.TemporaryDirectory(prefix="program-series-") as home:
        env = environment(home)
        first_start_at_full_volume(program, env, home)
        source_file = os.path.join(home, "ramp.wav")
        ramp(source_file, seconds + 20)
        process, _ = start(program, env)
        player = None
        recorders = []
        schedule = []
        try:
            wait_until("plays", lambda: program_plays_on(SINK))
            wait_until("records", lambda: program_records(SOURCE))
            player = play_into_source(source_file)
            time.sleep(2)
            recorders = [recorder(home)]
            t0 = time.monotonic()
            time.sleep(3)
            quantum, rate = 0, 0
            for n in range(len(steps) if steps else changes):
                if steps:
                    value = int(steps[n][1:])
                    if steps[n][0] == "r":
                        rate = value
                        tool("pw-metadata", "-n", "settings", "0", "clock.force-rate", str(rate))
                    else:
                        quantum = value
                        tool("pw-metadata", "-n", "settings", "0", "clock.force-quantum", str(quantum))
                elif rng.random() < 0.3:
                    rate = rng.choice([r for r in RATES if r != rate])
                    tool("pw-metadata", "-n", "settings", "0", "clock.force-rate", str(rate))
                else:
                    quantum = rng.choice([q for q in QUANTA if q != quantum])
                    tool("pw-metadata", "-n", "settings", "0", "clock.force-quantum", str(quantum))
                schedule.append((time.monotonic() - t0, quantum, rate))
                time.sleep(interval)
            tool("pw-metadata", "-n", "settings", "0", "clock.force-rate", "0")
            tool("pw-metadata", "-n", "settings", "0", "clock.force-quantum", "0")
            schedule.append((time.monotonic() - t0, 0, 0))
            time.sleep(6)
        finally:
            for p, _ in recorders:
                p.send_signal(signal.SIGINT)
                p.wait(timeout=30)
            if player:
                player.kill()
                player.wait()
            if process.poll() is None:
                stop(process)
            tool("pw-metadata", "-n", "settings", "0", "clock.force-rate", "0", check=False)
            tool("pw-metadata", "-n", "settings", "0", "clock.force-quantum", "0", check=False)
        keep = os.environ.get("SERIES_KEEP")
        if keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(recorders[0][1], os.path.join(keep, "recorded.wav"))
            with open(os.path.join(keep, "schedule.json"), "w") as f:
                json.dump(schedule, f)
        result = analyse(recorders[0][1], schedule)
        result.update(changes=changes, interval=interval, seed=seed)
        out = os.environ.get("SERIES_JSON")
        if out:
            with open(out, "w") as f:
                json.dump(result, f)


if __name__ == "__main__":
    main()
