#!/usr/bin/env python3
"""Three channels of four effects each, active in the monitor and the stream mix (six chains, so
six effect hosts), at the graph's quantum 128, end to end on the private PipeWire session of
scripts/pipewire-session.sh (CTest starts it around this test).

Every effect is swh's "Simple amplifier" at -3 dB, so a chain takes 12 dB off and a cycle a chain
missed (which plays its input, faded) is 12 dB louder. A click train plays into the three sources
in turn, one click every 200 ms, and one recorder takes each source's capture and "Tessaro
Stream" on one timeline. The same saved file runs first with the effects in the program's process
(the reference), then in effect hosts.

A click in the stream is whole when it holds the reference's energy, the delay the reference
gives its channel within a frame, and the samples of its source's other clicks at its phase: the
stream is converted from the virtual driver's 96 kHz, so a start or a late graph may put it one
of those frames (half a frame here) earlier or later, which changes the click's samples, not its
energy. The engine places each input at a start, so one channel may be a cycle later than the
others: any delay a channel of the reference has is one the program gives. Hosted, every click is
whole or the program logged as many cycles missed ("missed their time in N cycles") in the
recorded time as clicks damaged; misses alone never fail (a loaded machine may miss cycles).

Where the train's spacing in the sources' capture breaks, the session's graph lost time (the
recorder or the player lost a cycle): the click before it and the SETTLE seconds after it are not
judged, since the engine may place its inputs anew; the first stretch's delays are the start's,
and a start whose first stretch holds no click of some source is made again."""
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
RECORD_SECONDS = 25
BEFORE, AFTER = 32, 256  # frames of a click's segment around its onset: the stream's resampling rings
TOLERANCE = 0.02 * AMPLITUDE * CHAIN_GAIN  # 2 % of the click in the stream
QUIET = 4800  # frames of silence before an onset
FIRST_CLICKS = 1  # clicks of each source before the graph first loses time, at least
SETTLE = 3  # seconds after the graph lost time that are not judged
JUDGED_CLICKS = 30  # clicks a recording holds to judge, at least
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


def real_time():
    """The player's and the recorder's whole process at a real-time priority where allowed: pw-cat
    may serve its stream on its main thread, which a busy machine otherwise keeps waiting past
    a cycle (their clicks then come a cycle late or go missing)."""
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(40))
    except OSError:
        pass


def record(media, name):
    """The click train into every source, recorded RECORD_SECONDS from the sources and the stream:
    the recording's channels, one list each. The player and the recorder read and write their
    files on their data threads, so media is best a folder in memory: a write that waits for a busy
    disk loses the recorder a cycle."""
    player = subprocess.Popen(["pw-play", "-P", f'{{ node.name = "{PLAYER}" node.autoconnect = false }}',
                               "--channel-map", aux(2 * len(grid.SOURCES)), f"{media}/clicks.wav"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=real_time)
    path = f"{media}/{name}.wav"
    recorder = subprocess.Popen(["pw-record", "-P", f'{{ node.name = "{RECORDER}" node.autoconnect = false }}',
                                 "--rate", str(grid.RATE), "--channels", str(len(TAKES)), "--channel-map",
                                 aux(len(TAKES)), "--format", "f32", path],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=real_time)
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


def stretches(takes):
    """The clicks from the first second on (the recorder's ports are linked one by one) in stretches
    of the train's exact spacing in the sources' capture, [(source, onset in its capture)] each. A
    break is the session's graph losing time (a client, the recorder or the player, lost a cycle
    or was late); the engine may place its inputs anew after one, which takes it a few cycles of
    each input, so the first SETTLE of a stretch after a break is left out, and so is a stretch's
    last click (its stream segment may hold the break)."""
    found = sorted((t, k) for k in range(len(grid.SOURCES)) for t in onsets(takes[k], AMPLITUDE / 2)
                   if t >= grid.RATE)
    out, current, settled = [], [], 0
    for (t, k), (later, following) in zip(found, found[1:]):
        if abs(later - t - SPACING) > 2 or following != (k + 1) % len(grid.SOURCES):
            out.append(current)
            current, settled = [], later + SETTLE * grid.RATE
            print(f"the graph lost time at {t / grid.RATE:.2f} s (the next click {later - t} frames later)",
                  flush=True)
        elif t >= settled:
            current.append((k, t))
    out.append(current)
    return out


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


def reference(takes, parts):
    """From the in-process run: the click's energy in the stream and the delay of each channel (in
    the first stretch: the placement of the start)."""
    clicks = [(k, measure(takes, k, t)) for part in parts for k, t in part]
    assert all(None not in sides for _, sides in clicks), "in process, a click missing from the stream"
    energy = statistics.median(e for _, sides in clicks for _, e, _ in sides)
    # The effects' gain on the click (its samples band-limited by the stream's resampling).
    assert abs(energy / (len(CLICK) * (AMPLITUDE * CHAIN_GAIN) ** 2) - 1) < 0.05, \
        f"in process, the click's energy {energy:.4f} in the stream: not {4 * GAIN_DB} dB down"
    delays = []
    for k in range(len(grid.SOURCES)):
        mine = [measure(takes, c, t) for c, t in parts[0] if c == k]
        d = statistics.median(d for sides in mine for d, _, _ in sides)
        steady = sum(all(abs(dd - d) <= 0.75 and abs(e / energy - 1) <= 0.03 for dd, e, _ in sides) for sides in mine)
        # Medians: a click the loaded machine damaged in process too leaves them be.
        assert steady >= 0.75 * len(mine), f"source {k} in process: {len(mine) - steady} of {len(mine)} clicks unsteady"
        delays.append(d)
        print(f"source {k}: {d:.1f} frames in process, {len(mine)} clicks", flush=True)
    return energy, delays


def judge(takes, parts, energy, delays):
    """The damaged clicks of the hosted run, (source, onset, what is wrong), and how many were judged.
    The first stretch's delays are the start's placement, which must be one the reference has."""
    damaged, judged = [], 0
    for p, part in enumerate(parts):
        clicks = [(k, t, measure(takes, k, t)) for k, t in part]
        judged += len(clicks)
        for k in range(len(grid.SOURCES)):
            mine = [(t, sides) for c, t, sides in clicks if c == k]
            for s, side in enumerate(SIDES):
                heard = [sides[s] for _, sides in mine if sides[s] is not None]
                if not heard:
                    damaged += [(k, t, f"{side}: not in the stream") for t, _ in mine]
                    continue
                d = statistics.median(dd for dd, _, _ in heard)
                assert p > 0 or min(abs(d - expected) for expected in delays) <= 0.75, \
                    f"source {k}, {side}: {d:.1f} frames hosted, in process {', '.join(f'{e:.1f}' for e in delays)}"
                shapes = {}  # by the half frame of the delay: the phase of the stream's conversion
                for phase in {round(2 * dd) for dd, _, _ in heard}:
                    shapes[phase] = [statistics.median(column) for column in
                                     zip(*(samples for dd, _, samples in heard if round(2 * dd) == phase))]
                for t, sides in mine:
                    if sides[s] is None:
                        damaged.append((k, t, f"{side}: not in the stream"))
                        continue
                    dd, e, samples = sides[s]
                    off = worst(samples, shapes[round(2 * dd)])
                    if abs(dd - d) > 0.75 or abs(e / energy - 1) > 0.03 or off > TOLERANCE:
                        damaged.append((k, t, f"{side}: delay {dd:.1f} for {d:.1f}, energy {e:.4f} for "
                                              f"{energy:.4f}, off the others by {off:.4f}"))
    # Both sides run in one chain: one click, however many sides (each side's damage told).
    sides = {}
    for k, t, why in damaged:
        sides.setdefault((k, t), []).append(why)
    return sorted((k, t, "; ".join(whys)) for (k, t), whys in sides.items()), judged


def take(program, home, media, env, hosted):
    """A start's recording at QUANTUM: the recording, its stretches and the cycles logged as missed
    meanwhile; the program started again (up to three times) when the session's graph lost time
    before FIRST_CLICKS of each source came through or left fewer than JUDGED_CLICKS to judge."""
    what = "hosted" if hosted else "in process"
    for attempt in range(3):
        with grid.started(program, home, env, "grid", hosted) as process:
            grid.force_quantum(QUANTUM)
            time.sleep(2)
            before = grid.missed(home, process.pid)
            takes = record(media, f"{'hosted' if hosted else 'in-process'}-{attempt}")
            time.sleep(2)  # the last second's misses are logged
            missed = grid.missed(home, process.pid) - before
            grid.force_quantum(0)
        parts = stretches(takes)
        first = min(sum(c == k for c, _ in parts[0]) for k in range(len(grid.SOURCES)))
        judged = sum(map(len, parts))
        if first >= FIRST_CLICKS and judged >= JUDGED_CLICKS:
            return takes, parts, missed
        print(f"{what}: the graph lost time after {len(parts[0])} clicks, {judged} to judge; started again",
              flush=True)
    raise AssertionError(f"{what}: the graph lost time too often in three starts")


def main(program):
    assert "TESSARO_PIPEWIRE_SESSION" in os.environ, "run inside the private session (ctest)"
    memory = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(prefix="tessaro-effect-grid-") as home, \
            tempfile.TemporaryDirectory(prefix="tessaro-effect-grid-", dir=memory) as media:
        env = pw.environment(home)
        env.update(LV2_PATH="/usr/lib/lv2", VST3_PATH=os.path.join(home, "no-vst3"))
        grid.make_sources()
        write_clicks(f"{media}/clicks.wav")
        baseline, plugin = grid.prepare(program, home, env)
        grid.configure(home, baseline, plugin, "grid", GAIN_DB)
        try:
            takes, parts, missed_in_process = take(program, home, media, env, False)
            energy, delays = reference(takes, parts)
            takes, parts, missed = take(program, home, media, env, True)
        finally:
            grid.force_quantum(0)
        damaged, judged = judge(takes, parts, energy, delays)
        print(f"hosted: {judged} clicks judged, {len(damaged)} damaged, {missed} cycles logged as missed "
              f"(in process: {missed_in_process})", flush=True)
        for what in damaged:
            print("damaged:", *what, flush=True)
        assert len(damaged) <= missed, f"{len(damaged)} clicks damaged, {missed} cycles counted as missed"
    print("effect grid at quantum 128: ok")


if __name__ == "__main__":
    program_errors.run(main, sys.argv[1])
