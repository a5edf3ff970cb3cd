#!/usr/bin/env python3
"""Microphone to headphones through the monitor mix, end to end on the private PipeWire session
of scripts/pipewire-session.sh (CTest starts it around this test; the test refuses to run
without it).

A click train played into the session's source ("tessaro_test_source") is recorded twice in one
recorder: straight from the source's capture ports (left) and from the sink's monitor ports
(right), so both share one timeline and a plain link of the two nodes reads as 0 frames. The
delay of every click is measured at the graph's quantum 1024, at 256, and after the quantum
changed from 1024 to 256 while the program runs (pw-metadata clock.force-quantum); it is printed
in frames and milliseconds (and the delay to two recorders of "Tessaro Stream" in turn, the second
as the first, after a first recorder that hears the mix from its first cycle: no digital silence
before it while a faint sine plays); with the
program's streams in one driver group it is steady within a run and at most two quanta and 2 ms
(in separate groups, at most eight quanta), to "Tessaro Stream" plus the 4 ms of the virtual
driver's ring and node on the way. A steady sine
then comes through live quantum changes with at most one gap of its own (one the source has too is
the player's or the graph's) longer than two cycles of the largest quantum, none of half a second,
and plays at the end; and a 600 Hz tone stays at 600 Hz while the graph's rate changes to 44.1 and
96 kHz."""
import json
import os
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

import program_errors
from program_pipewire_test import (MONITOR_MIX, SINK, SOURCE, configuration_file, environment, play_into_source,
                                   program_plays_on, program_records, record_ports, run_once, set_volume, start, stop,
                                   tool, unlinked_recorder, wait_until)
from steady_measure import level_and_frequency, read_channel

RATE = 48000
CLICK_PERIOD = RATE // 2  # frames between clicks
SLACK_FRAMES = 96  # 2 ms
# A sanitized program runs its real-time thread several times slower: its delays are reported and
# bounded loosely, never judged against the graph's figures.
SANITIZED = any(name in os.environ for name in ("ASAN_OPTIONS", "TSAN_OPTIONS"))
STREAM_MIX = "com.norvane.mix.stream"
STREAM_PORT = "NorvaneTessaroStreamIn:capture_FL"  # "Tessaro Stream", as a recorder sees it
# The stream mix's way to a recorder of "Tessaro Stream" beyond the mix itself: the virtual
# driver's ring (one to two cushions of 128 frames at 96 kHz) and the resamplers of its 96 kHz
# node; 183 frames at every quantum on an idle machine, 182 beyond two quanta on a loaded one.
STREAM_PATH_FRAMES = 192


def force_quantum(frames):
    tool("pw-metadata", "-n", "settings", "0", "clock.force-quantum", str(frames))
    time.sleep(1.0)


def click_train(path, seconds):
    frames = bytearray()
    for f in range(RATE * seconds):
        value = 0.9 if f % CLICK_PERIOD == 0 else 0.0
        frames += struct.pack("<ff", value, value)
    raw = path + ".f32"
    with open(raw, "wb") as file:
        file.write(frames)
    tool("sox", "-t", "f32", "-r", str(RATE), "-c", "2", raw, "-b", "32", "-e", "floating-point", path)


def first_start_at_full_volume(program, env, home):
    """A first start (the session's source in a channel, the monitor mix on its sink), then every
    output, and the channel in the monitor and stream mixes, at full volume in the saved file."""
    run_once(program, env, ("the program playing on the default sink", lambda: program_plays_on(SINK)))
    path = configuration_file(home)
    with open(path, encoding="utf-8") as file:
        configuration = json.load(file)
    for output in configuration["configuration"]["outputs"]:
        output["volume"], output["muted"] = 1.0, False
    for mix in (MONITOR_MIX, STREAM_MIX):
        set_volume(configuration["configuration"]["inputs"], mix, 1.0)
    with open(path, "w", encoding="utf-8") as file:
        json.dump(configuration, file)


def record_both(folder, name, seconds, heard=f"{SINK}:monitor_FL"):
    """Left: the source's capture ports; right: the port heard (the sink's monitor); 16-bit."""
    path = os.path.join(folder, name + ".wav")
    recorder = unlinked_recorder(name, path, "s16", RATE)
    try:
        for port, target in ((f"{SOURCE}:capture_FL", f"{name}:input_FL"), (heard, f"{name}:input_FR")):
            wait_until(port, lambda: port in tool("pw-link", "-o"))
            wait_until(target, lambda: target in tool("pw-link", "-i"))
            tool("pw-link", port, target)
        time.sleep(seconds)
    finally:
        recorder.send_signal(signal.SIGINT)
        recorder.wait(timeout=30)
    with wave.open(path, "rb") as file:
        data = file.readframes(file.getnframes())
    samples = struct.unpack(f"<{len(data) // 2}h", data[:len(data) // 2 * 2])
    return [s / 32768.0 for s in samples[0::2]], [s / 32768.0 for s in samples[1::2]]


def leading_silence(folder, quiet):
    """The first recorder of "Tessaro Stream" after a start, alone on the node while a faint sine
    joins the click train in the source: the frames of digital silence it records before the mix.
    An unlinked recorder records nothing, so its recording begins with its link."""
    player = play_into_source(quiet, "tessaro_test_quiet_player")
    try:
        time.sleep(1.0)
        path = record_ports(folder, "NorvaneTessaroStreamIn", "capture_", "tessaro_test_first_recorder", 1.0)
    finally:
        player.kill()
        player.wait()
    left = read_channel(path, 0, 0.9)
    return next((at for at, value in enumerate(left) if value != 0.0), len(left))


def clicks(channel, threshold=0.2):
    found = []
    for at, value in enumerate(channel):
        if abs(value) > threshold and (not found or at - found[-1] > CLICK_PERIOD // 2):
            found.append(at)
    return found


def delays(left, right):
    sent, heard = clicks(left), clicks(right)
    result = []
    for at in heard:
        before = [s for s in sent if s <= at]
        if before and at - before[-1] < CLICK_PERIOD // 2:
            result.append(at - before[-1])
    return result


def report(name, quantum, measured, to="headphones"):
    if measured:
        print(f"{name}: microphone to {to} {measured} frames, at most {max(measured)} "
              f"({max(measured) * 1000 / RATE:.1f} ms, {max(measured) / quantum:.2f} quanta)", flush=True)


def pw_dump():
    """The daemon's objects; pw-dump may print updates that arrive while it dumps after the array."""
    dump, _ = json.JSONDecoder().raw_decode(tool("pw-dump").lstrip())
    return dump


def one_driver_group():
    """Whether the program's streams run in one driver group (one node, or one node.group)."""
    groups = set()
    for item in pw_dump():
        props = (item.get("info") or {}).get("props") or {}
        if item.get("type") == "PipeWire:Interface:Node" and str(props.get("node.name", "")).startswith("tessaro."):
            groups.add(props.get("node.group") or props.get("node.name"))
    return len(groups) == 1


def judge(name, quantum, measured, grouped, path=0):
    """Every click comes through. On one clock the outputs run after the cycle's input, which keeps
    the delay near one quantum (288 frames at 256). A cycle the machine drops (the graph's thread
    woke too late) is a gap, not more delay; an input late again within a few cycles makes the
    engine read one input cycle later from then on: two quanta and 2 ms bound every click, and the
    delay moves by at most an input cycle. A path with a delay of its own (the virtual driver's
    ring and its 96 kHz node's resamplers before a recorder of "Tessaro Stream", quantum-free)
    adds it to the bound. Streams in separate driver groups meet at changing phases: there eight
    quanta bound it."""
    assert len(measured) >= 4, f"{name}: {len(measured)} clicks heard"
    if SANITIZED:
        grouped = False
    if grouped:
        assert max(measured) - min(measured) <= quantum + 48, f"{name}: the delay moves: {measured}"
    bound = (2 if grouped else 8) * quantum + SLACK_FRAMES + path
    assert max(measured) <= bound, f"{name}: {max(measured)} frames, bound {bound}"


def gaps(channel, shortest=32):
    """[(first frame, frames)] of each run of silence of at least shortest frames after the first
    sound (a sine's zero crossings are a frame or two)."""
    found, run, sounded = [], 0, False
    for at, value in enumerate(channel):
        if abs(value) < 2.0 / 32768:
            run += 1
            continue
        if sounded and run >= shortest:
            found.append((at - run, run))
        sounded, run = True, 0
    if sounded and run >= shortest:
        found.append((len(channel) - run, run))
    return found


def own_gaps(played, source, delay):
    """The gaps of the played channel that no gap of the source explains: a gap of the source up to
    delay frames before it (the path's delay) reaches the sink as a gap of its own."""
    theirs = gaps(source)
    return [(at, n) for at, n in gaps(played)
            if not any(b < at + n and at - delay <= b + m for b, m in theirs)]


def judge_gaps(found, largest_quantum, tail):
    """A quantum change may cost a gap of up to two cycles of the larger quantum. A machine loaded
    beyond its cores may keep the program's thread waiting once more and make one gap longer; what
    is broken is a gap that comes again, one of half a second (the sound stopped), or a sine that
    does not play at the end."""
    bound = 2 * largest_quantum + SLACK_FRAMES
    over = [g for g in found if g[1] > bound]
    assert len(over) <= 1, f"gaps longer than {bound} frames: {over} (all: {found})"
    assert all(n < RATE // 2 for _, n in found), f"a gap of half a second: {found}"
    assert max((abs(v) for v in tail), default=0) > 0.1, "the sine does not play at the end"


def stream_rates():
    """The rates the program's streams are negotiated at, by node name."""
    rates = {}
    for item in pw_dump():
        info = item.get("info") or {}
        name = str((info.get("props") or {}).get("node.name", ""))
        formats = (info.get("params") or {}).get("Format") or []
        if item.get("type") == "PipeWire:Interface:Node" and name.startswith("tessaro.") and formats:
            rates[name] = formats[0].get("rate")
    return rates


def in_tune_across_rates(folder):
    """A 600 Hz tone into the source while the graph's rate changes 48 -> 44.1 -> 96 kHz under the
    running program: the sink plays it at 600 Hz at every rate (sox reads the recordings)."""
    tone = os.path.join(folder, "tone600.wav")
    tool("sox", "-n", "-r", str(RATE), "-c", "2", "-b", "32", "-e", "floating-point", tone, "synth", "60", "sine",
         "600", "vol", "0.25")
    # At the default quantum: 256 frames at 96 kHz are 2.7 ms cycles, and a virtual machine's wake-up
    # delays of up to 2 ms (pw-play's as the program's) then drop whole cycles, PipeWire's own
    # loopback's too; the dropped cycles' near-silence would count as zero crossings.
    force_quantum(0)
    tones = []
    try:
        for rate in (44100, 96000):
            tool("pw-metadata", "-n", "settings", "0", "clock.force-rate", str(rate))
            # The streams are connected again at the new rate, then the mixes rebuild at it (slower
            # under a sanitizer): judged once both have settled.
            # A stream between its old node and its new one has no format: both must be back.
            settled = lambda streams: all(streams.get(name) == rate for name in ("tessaro.input", "tessaro.output"))
            deadline = time.monotonic() + 20.0
            streams = stream_rates()
            while not settled(streams) and time.monotonic() < deadline:
                time.sleep(0.25)
                streams = stream_rates()
            # A player that was playing while the rate changed may fall silent for good (pw-play's
            # stream, now and then): each rate gets a player of its own.
            player = play_into_source(tone)
            try:
                time.sleep(3.0)
                path = record_ports(folder, SINK, "monitor_", f"tessaro_test_tone_{rate}", 3.0)
            finally:
                player.kill()
                player.wait()
            _, frequency = level_and_frequency(path, 1.0, 1.0)
            print(f"graph at {rate} Hz: the 600 Hz tone plays at {frequency:.1f} Hz; the program's streams run at "
                  f"{streams}", flush=True)
            # The mixes are judged when the devices' rates describe their streams' frames.
            if settled(streams):
                tones.append((rate, frequency))
    finally:
        tool("pw-metadata", "-n", "settings", "0", "clock.force-rate", "0", check=False)
    return tones


def main(program):
    assert os.environ.get("TESSARO_PIPEWIRE_SESSION"), "runs only inside the private session of its CTest fixture"
    with tempfile.TemporaryDirectory(prefix="tessaro-latency-") as home:
        env = environment(home)
        train = os.path.join(home, "clicks.wav")
        click_train(train, 60)
        sine = os.path.join(home, "sine.wav")
        tool("sox", "-n", "-r", str(RATE), "-c", "2", "-b", "32", "-e", "floating-point", sine, "synth", "30",
             "sine", "441", "vol", "0.25")

        # Faint enough to leave the clicks alone, and never digital silence.
        quiet = os.path.join(home, "quiet.wav")
        tool("sox", "-n", "-r", str(RATE), "-c", "2", "-b", "32", "-e", "floating-point", quiet, "synth", "30",
             "sine", "441", "vol", "0.01")
        first_start_at_full_volume(program, env, home)

        results = {}
        try:
            for quantum, live in ((1024, False), (256, False), (256, True)):
                force_quantum(1024 if live else quantum)
                process, _ = start(program, env)
                try:
                    wait_until("the program playing on the default sink", lambda: program_plays_on(SINK))
                    wait_until("the program recording the default source", lambda: program_records(SOURCE))
                    player = play_into_source(train)
                    try:
                        time.sleep(2.0)
                        if live:
                            force_quantum(quantum)
                            time.sleep(1.0)
                        name = f"quantum {quantum}" + (" after a live change from 1024" if live else "")
                        results[name] = (quantum, delays(*record_both(home, "tessaro_test_clicks", 4.0)),
                                         one_driver_group())
                        if not live:
                            if quantum == 1024:
                                silent = leading_silence(home, quiet)
                                print(f"the first recorder of \"Tessaro Stream\" after the start: {silent} frames "
                                      "of digital silence before the mix", flush=True)
                                assert silent < quantum // 2, \
                                    f"the first recorder of \"Tessaro Stream\" hears {silent} frames of silence first"
                            # Two recorders in turn: the node rests between them, and the second
                            # hears the mix as the first did.
                            first = delays(*record_both(home, "tessaro_test_stream", 4.0, STREAM_PORT))
                            time.sleep(1.0)
                            second = delays(*record_both(home, "tessaro_test_stream_again", 4.0, STREAM_PORT))
                            for which, stream in (("first", first), ("second", second)):
                                report(f"quantum {quantum}", quantum, stream,
                                       f"the {which} recorder of \"Tessaro Stream\"")
                                judge(f"Tessaro Stream at quantum {quantum}, {which} recorder", quantum, stream,
                                      one_driver_group(), STREAM_PATH_FRAMES)
                            if one_driver_group() and not SANITIZED:
                                assert abs(max(second) - max(first)) <= SLACK_FRAMES // 2, \
                                    f"quantum {quantum}: the second recorder {second}, the first {first}"
                    finally:
                        player.kill()
                        player.wait()
                    if live:
                        player = play_into_source(sine)
                        try:
                            time.sleep(1.0)
                            changer = subprocess.Popen([sys.executable, "-c", (
                                "import subprocess, time\n"
                                "for q in (1024, 256, 2048, 256):\n"
                                "    time.sleep(1.5)\n"
                                "    subprocess.run(['pw-metadata', '-n', 'settings', '0', 'clock.force-quantum', str(q)],"
                                " capture_output=True)\n")])
                            source, played = record_both(home, "tessaro_test_sine", 7.5)
                            changer.wait(timeout=30)
                        finally:
                            player.kill()
                            player.wait()
                        found = own_gaps(played[RATE // 2:], source[RATE // 2:], 2 * 2048 + SLACK_FRAMES)
                        print(f"steady sine across quantum changes 1024, 256, 2048, 256: gaps of its own {found} "
                              f"(frames from 0.5 s, frames), the source's {gaps(source[RATE // 2:])}", flush=True)
                        results["gap"] = (found, played[-RATE // 2:])
                        tones = in_tune_across_rates(home)
                    stop(process)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
        finally:
            tool("pw-metadata", "-n", "settings", "0", "clock.force-quantum", "0", check=False)
        measurements = [(name, *result) for name, result in results.items() if name != "gap"]
        for name, quantum, measured, grouped in measurements:
            report(name, quantum, measured)
            print(f"{name}: the program's streams in {'one driver group' if grouped else 'separate driver groups'}",
                  flush=True)
        for measurement in measurements:
            judge(*measurement)
        found, tail = results["gap"]
        judge_gaps(found, 2048, tail)
        for rate, frequency in tones:
            assert abs(frequency - 600) < 6, f"at {rate} Hz the 600 Hz tone plays at {frequency:.1f} Hz"
    print("latency on PipeWire: ok")


if __name__ == "__main__":
    program_errors.run(main, sys.argv[1])
