#!/usr/bin/env python3
"""Three channels of four effects each, active in the monitor and the stream mix (six chains, so
six effect hosts), at the graph's quantum 128, end to end on the private PipeWire session of
scripts/pipewire-session.sh (CTest starts it around this test).

Every effect is swh's "Simple amplifier" at -3 dB, so a chain takes 12 dB off and a cycle a chain
missed (which plays its input, faded) is 12 dB louder. A click train plays into the three sources
in turn, one click every 200 ms, and one recorder takes each source's capture and "Tessaro
Stream" on one timeline. The same saved file runs first with the effects in the program's process
(the reference), then in effect hosts. A click in the stream is whole when it holds the
reference's energy, the same samples as the run's other clicks of its source (the stream's
resampling phase is fixed for a start, not across starts) and the delay the reference gives its
channel (the engine places each input at a start, so one channel may be a cycle later than the
others: a delay any of the reference's channels has is a delay the program gives, within a
frame). Hosted, every click is whole or the program logged as many cycles missed ("missed their
time in N cycles") in the recorded time as clicks damaged; misses alone never fail (a loaded
machine may miss cycles). Clicks are judged only until the session's own graph loses time (the
click train's spacing in the sources' capture broken), after which the engine places its inputs
anew: a start whose recording is cut short that way is made again."""
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

import effect_grid as grid
import program_errors
import program_pipewire_test as pw

QUANTUM = 128
GAIN_DB = -3.0
CHAIN_GAIN = 10 ** (4 * GAIN_DB / 20)  # four effects a chain
AMPLITUDE = 0.5
CLICK = [AMPLITUDE] * 24 + [-AMPLITUDE] * 24  # a 1 kHz square wave's one period
SPACING = 9600  # frames from one source's click to the next source's
PERIOD = SPACING * len(grid.SOURCES)
PLAY_SECONDS = 40
RECORD_SECONDS = 15
BEFORE, AFTER = 32, 256  # frames of a click's segment around its onset: the stream's resampling rings
TOLERANCE = 0.02 * AMPLITUDE * CHAIN_GAIN  # 2 % of the click in the stream
QUIET = 4800  # frames of silence before an onset
MIN_CLICKS = 8  # a source's clicks judged at least
PLAYER, RECORDER = "grid_player", "grid_recorder"
# The recorder's channels: each source's left capture, then the stream's left and right.
TAKES = [f"{source}:capture_FL" for source in grid.SOURCES] + [f"{grid.STREAM_NODE}:capture_{side}"
                                                               for side in ("FL", "FR")]
SIDES = ("left", "right")


def write_clicks(path):
    """Six channels: source k's left and right at 2k and 2k+1, its clicks SPACING * k into each period."""
    channels = 2 * len(grid.SOURCES)
    frames = grid.RATE * PLAY_SECONDS
    samples = [0.0] * (frames * channels)
    for start in range(grid.RATE // 2, frames - PERIOD, PERIOD):
        for k in range(len(grid.SOURCES)):
            for i, value in enumerate(CLICK):
                at = (start + k * SPACING + i) * channels
                samples[at + 2 * k] = samples[at + 2 * k + 1] = value
    raw = path + ".f32"
    with open(raw, "wb") as file:
        file.write(struct.pack(f"<{len(samples)}f", *samples))
    pw.tool("sox", "-t", "f32", "-r", str(grid.RATE), "-c", str(channels), raw, "-b", "32", "-e", "floating-point",
            path)


def aux(n):
    return ",".join(f"AUX{i}" for i in range(n))


def record(home, name):
    """The click train into every source, recorded RECORD_SECONDS from the sources and the stream:
    the recording's channels, one list each."""
    player = subprocess.Popen(["pw-play", "-P", f'{{ node.name = "{PLAYER}" node.autoconnect = false }}',
                               "--channel-map", aux(2 * len(grid.SOURCES)), f"{home}/clicks.wav"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    path = f"{home}/{name}.wav"
    recorder = subprocess.Popen(["pw-record", "-P", f'{{ node.name = "{RECORDER}" node.autoconnect = false }}',
                                 "--rate", str(grid.RATE), "--channels", str(len(TAKES)), "--channel-map",
                                 aux(len(TAKES)), "--format", "f32", path],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for k, source in enumerate(grid.SOURCES):
            for c, side in enumerate(("FL", "FR")):
                link(f"{PLAYER}:output_AUX{2 * k + c}", f"{source}:input_{side}")
        for i, port in enumerate(TAKES):
            link(port, f"{RECORDER}:input_AUX{i}")
        time.sleep(RECORD_SECONDS)
    finally:
        grid.stop_helper(recorder)
        grid.stop_helper(player)
    raw = subprocess.run(["sox", path, "-t", "f32", "-"], capture_output=True, check=True).stdout
    data = struct.unpack(f"<{len(raw) // 4}f", raw[:len(raw) // 4 * 4])
    return [data[i::len(TAKES)] for i in range(len(TAKES))]


def link(output, input_):
    pw.wait_until(output, lambda: output in pw.tool("pw-link", "-o"))
    pw.wait_until(input_, lambda: input_ in pw.tool("pw-link", "-i"))
    pw.tool("pw-link", output, input_)


def onsets(x, threshold):
    """The first sample past the threshold after QUIET frames below it."""
    out, last = [], -QUIET
    for i, v in enumerate(x):
        if abs(v) > threshold:
            if i - last >= QUIET:
                out.append(i)
            last = i
    return out


def intact_clicks(takes):
    """(source, onset in its capture) of the clicks from the first second on (the recorder's ports
    are linked one by one) up to the first break in the train's spacing, where the session's graph
    lost time; and whether there was one. A click is kept only when the next one follows in time,
    so its stream segment lies within the intact stretch."""
    found = sorted((t, k) for k in range(len(grid.SOURCES)) for t in onsets(takes[k], AMPLITUDE / 2)
                   if t >= grid.RATE)
    out = []
    for (t, k), (later, following) in zip(found, found[1:]):
        if abs(later - t - SPACING) > 2 or following != (k + 1) % len(grid.SOURCES):
            return out, True
        out.append((k, t))
    return out, False


def crossing(x, start, level, limit):
    """Where x first rises past level in [start, start + limit), between samples; None if it does not."""
    for i in range(max(start, 1), min(start + limit, len(x))):
        if x[i] > level:
            return i - 1 + (level - x[i - 1]) / (x[i] - x[i - 1])
    return None


def measure(takes, k, t):
    """The click of source k at t in the stream, a side each: (delay in frames from the source's
    capture, between samples; energy; its samples), None where the stream holds no click."""
    at_source = crossing(takes[k], t - 1, AMPLITUDE / 2, 4)
    out = []
    for stream in takes[len(grid.SOURCES):]:
        at = crossing(stream, t, AMPLITUDE * CHAIN_GAIN / 2, SPACING - AFTER)
        if at is None:
            out.append(None)
            continue
        samples = stream[int(at) - BEFORE:int(at) + AFTER]
        out.append((at - at_source, sum(v * v for v in samples), samples))
    return out


def worst(x, y):
    return max(abs(a - b) for a, b in zip(x, y))


def reference(takes, found):
    """From the in-process run: the click's energy in the stream and the delay of each channel."""
    clicks = [(k, measure(takes, k, t)) for k, t in found]
    assert all(None not in sides for _, sides in clicks), "in process, a click missing from the stream"
    energy = statistics.median(e for _, sides in clicks for _, e, _ in sides)
    # The effects' gain on the click (its samples band-limited by the stream's resampling).
    assert abs(energy / (len(CLICK) * (AMPLITUDE * CHAIN_GAIN) ** 2) - 1) < 0.05, \
        f"in process, the click's energy {energy:.4f} in the stream: not {4 * GAIN_DB} dB down"
    delays = []
    for k in range(len(grid.SOURCES)):
        mine = [sides for c, sides in clicks if c == k]
        d = statistics.median(d for sides in mine for d, _, _ in sides)
        steady = sum(all(abs(dd - d) <= 0.75 and abs(e / energy - 1) <= 0.03 for dd, e, _ in sides) for sides in mine)
        assert steady >= 0.9 * len(mine), f"source {k} in process: {len(mine) - steady} of {len(mine)} clicks unsteady"
        delays.append(d)
        print(f"source {k}: {d:.1f} frames in process, {len(mine)} clicks", flush=True)
    return energy, delays


def judge(takes, found, energy, delays):
    """The damaged clicks of the hosted run, (source, onset, what is wrong), and how many were judged."""
    clicks = [(k, t, measure(takes, k, t)) for k, t in found]
    damaged = []
    for k in range(len(grid.SOURCES)):
        mine = [(t, sides) for c, t, sides in clicks if c == k]
        for s, side in enumerate(SIDES):
            heard = [sides[s] for _, sides in mine if sides[s] is not None]
            if not heard:
                continue
            d = statistics.median(dd for dd, _, _ in heard)
            assert min(abs(d - expected) for expected in delays) <= 0.75, \
                f"source {k}, {side}: {d:.1f} frames hosted, in process {', '.join(f'{e:.1f}' for e in delays)}"
            shape = [statistics.median(column) for column in zip(*(samples for _, _, samples in heard))]
            for t, sides in mine:
                if sides[s] is None:
                    damaged.append((k, t, f"{side}: not in the stream"))
                    continue
                dd, e, samples = sides[s]
                if abs(dd - d) > 0.75 or abs(e / energy - 1) > 0.03 or worst(samples, shape) > TOLERANCE:
                    damaged.append((k, t, f"{side}: delay {dd:.1f} for {d:.1f}, energy {e:.4f} for {energy:.4f}, "
                                          f"off the others by {worst(samples, shape):.4f}"))
    # Both sides run in one chain: one click, however many sides.
    return sorted({(k, t): (k, t, why) for k, t, why in damaged}.values()), len(clicks)


def take(program, home, env, hosted):
    """A start's recording at QUANTUM: the recording, its intact clicks and the cycles logged as
    missed meanwhile; the program started again (up to three times) when the session's graph lost
    time before MIN_CLICKS of each source came through."""
    for attempt in range(3):
        with grid.started(program, home, env, "grid", hosted) as process:
            grid.force_quantum(QUANTUM)
            time.sleep(2)
            before = grid.missed(home, process.pid)
            takes = record(home, f"{'hosted' if hosted else 'in-process'}-{attempt}")
            time.sleep(2)  # the last second's misses are logged
            missed = grid.missed(home, process.pid) - before
            grid.force_quantum(0)
        found, broken = intact_clicks(takes)
        if min(sum(c == k for c, _ in found) for k in range(len(grid.SOURCES))) >= MIN_CLICKS:
            return takes, found, missed
        print(f"{'hosted' if hosted else 'in process'}: the graph lost time after {len(found)} clicks; again",
              flush=True)
    raise AssertionError(f"{'hosted' if hosted else 'in process'}: the graph lost time early in three starts")


def main(program):
    assert "TESSARO_PIPEWIRE_SESSION" in os.environ, "run inside the private session (ctest)"
    with tempfile.TemporaryDirectory(prefix="tessaro-effect-grid-") as home:
        env = pw.environment(home)
        env.update(LV2_PATH="/usr/lib/lv2", VST3_PATH=os.path.join(home, "no-vst3"))
        grid.make_sources()
        write_clicks(f"{home}/clicks.wav")
        baseline, plugin = grid.prepare(program, home, env)
        grid.configure(home, baseline, plugin, "grid", GAIN_DB)
        try:
            takes, found, missed_in_process = take(program, home, env, False)
            energy, delays = reference(takes, found)
            takes, found, missed = take(program, home, env, True)
        finally:
            grid.force_quantum(0)
        damaged, judged = judge(takes, found, energy, delays)
        print(f"hosted: {judged} clicks judged, {len(damaged)} damaged, {missed} cycles logged as missed "
              f"(in process: {missed_in_process})", flush=True)
        for what in damaged:
            print("damaged:", *what, flush=True)
        assert len(damaged) <= missed, f"{len(damaged)} clicks damaged, {missed} cycles counted as missed"
    print("effect grid at quantum 128: ok")


if __name__ == "__main__":
    program_errors.run(main, sys.argv[1])
