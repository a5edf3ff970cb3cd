#!/usr/bin/env python3
"""Per-application capture of the program through PipeWire, end to end, against the private
session of scripts/pipewire-session.sh (CTest starts it around this test; the test refuses to
run without it).

Two programs play with pw-play under their own application names: "Tone A" at 440 Hz and
"Tone B" at 1 kHz, both on the default sink ("tessaro_test_sink"). The program's configuration
gets one channel, the application "pw-cat:Tone A", in the monitor mix at full volume. While the
program runs:
- its output stream (the monitor mix, read with pw-record) carries Tone A at its level and not
  Tone B;
- the sink hears Tone A once (through the monitor mix only: the capture mutes the program's own
  stream) and Tone B directly.
Then, still running:
- Tone A quits and starts again, once ending before the new one plays and once the other way
  round: each time it is back in its channel and off the sink (the time it took is printed; a
  person waits seconds, so the bound is generous), and the mix and the sink hear it as before;
Once the program has quit, the sink hears Tone A directly again. Started again at quantum 8192
(clock.force-quantum, as power-saving desktops run), the monitor mix carries Tone A whole, block
by block."""
import json
import math
import os
import subprocess
import sys
import tempfile
import time

import program_errors
from steady_measure import tone_db, tone_db_blocks
from program_pipewire_test import (environment, links, record_ports, start, stop, tool, wait_until, SINK,
                                   MONITOR_MIX)

TONE_AMPLITUDE = 0.25
TONE_DB = 20 * math.log10(TONE_AMPLITUDE / math.sqrt(2))
APPLICATION = "pw-cat:Tone A"


NODE_A = "tone-a"
CAPTURED_BACK_LIMIT = 10.0  # seconds; an idle machine takes well under 2


def play(folder, name, frequency, node=None):
    path = os.path.join(folder, f"{frequency}.wav")
    if not os.path.exists(path):
        tool("sox", "-n", "-r", "48000", "-c", "2", "-b", "32", "-e", "floating-point", path, "synth", "120", "sine",
             str(frequency), "vol", str(TONE_AMPLITUDE))
    properties = f'application.name = "{name}"' + (f' node.name = "{node}"' if node else "")
    return subprocess.Popen(["pw-play", "-P", f"{{ {properties} }}", path],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def end(player):
    player.kill()
    player.wait()


def captured_alone(node):
    """The node plays into the capture and to nothing else."""
    targets = [b for a, b in links() if a.startswith(node + ":")]
    return bool(targets) and all(b.startswith("tessaro.capture:") for b in targets)


def check_heard_once(home, name):
    """The mix carries Tone A and not Tone B; the sink hears each once."""
    mix = record_ports(home, "tessaro.output", "output_", f"tessaro_test_mix_{name}", 2.5)
    sink = record_ports(home, SINK, "monitor_", f"tessaro_test_sink_{name}", 2.5)
    levels = {"mix 440": tone_db(mix, 440), "mix 1000": tone_db(mix, 1000),
              "sink 440": tone_db(sink, 440), "sink 1000": tone_db(sink, 1000)}
    print(f"{name} (dB):", {k: round(v, 2) for k, v in levels.items()}, "expected", round(TONE_DB, 2), flush=True)
    assert abs(levels["mix 440"] - TONE_DB) < 1.5, (name, levels)
    assert levels["mix 1000"] < -60, (name, levels)
    # Once: through the monitor mix, not also directly (that would be 6 dB more).
    assert abs(levels["sink 440"] - TONE_DB) < 1.5, (name, levels)
    assert abs(levels["sink 1000"] - TONE_DB) < 1.5, (name, levels)


def restart_tone_a(home, player, quit_first):
    """Tone A quits and starts again (ending before the new one plays, or after); the new player
    once it is captured again and off the sink, with the time that took."""
    if quit_first:
        end(player)
        time.sleep(0.1)
        player = play(home, "Tone A", 440, NODE_A)
    else:
        player, old = play(home, "Tone A", 440, NODE_A), player
        wait_until("the new Tone A playing", lambda: any(a.startswith(NODE_A + ":") for a, _ in links()), 10.0)
        end(old)
    started = time.monotonic()
    wait_until("Tone A in its channel again and off the sink", lambda: captured_alone(NODE_A), CAPTURED_BACK_LIMIT)
    took = time.monotonic() - started
    # Stays so: the capture is not lost again a moment later.
    for _ in range(5):
        time.sleep(0.1)
        assert captured_alone(NODE_A), links()
    order = "quit first" if quit_first else "started first"
    print(f"Tone A restarted ({order}): captured again and off the sink after {took * 1000:.0f} ms", flush=True)
    return player


def check_whole_at_quantum(program, env, home, quantum):
    """A run at the quantum from its start: the monitor mix carries Tone A in every 100 ms block."""
    tool("pw-metadata", "-n", "settings", "0", "clock.force-quantum", str(quantum))
    try:
        process, _ = start(program, env)
        try:
            wait_until("Tone A linked to the capture alone", lambda: captured_alone(NODE_A))
            time.sleep(2.0)
            mix = record_ports(home, "tessaro.output", "output_", f"tessaro_test_mix_q{quantum}", 7.0)
            blocks = tone_db_blocks(mix, 440, 1.0, 5.5)
            low = [round(b, 1) for b in blocks if b < TONE_DB - 3]
            median = sorted(blocks)[len(blocks) // 2]
            print(f"quantum {quantum}: Tone A in the mix at {median:.2f} dB (median of {len(blocks)} blocks), "
                  f"{len(low)} blocks more than 3 dB low {low}", flush=True)
            assert abs(median - TONE_DB) < 1.5, (quantum, median)
            # A cycle a loaded machine drops touches two blocks; chopped audio touches a third or more.
            assert len(low) <= 6, (quantum, low)
            stop(process)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    finally:
        tool("pw-metadata", "-n", "settings", "0", "clock.force-quantum", "0", check=False)


def main(program):
    assert os.environ.get("TESSARO_PIPEWIRE_SESSION"), "runs only inside the private session of its CTest fixture"
    with tempfile.TemporaryDirectory(prefix="tessaro-pipewire-capture-") as home:
        env = environment(home)
        players = [play(home, "Tone A", 440, NODE_A), play(home, "Tone B", 1000)]
        try:
            process, _ = start(program, env)
            try:
                stop(process)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            path = os.path.join(home, "data", "Norvane", "Tessaro", "MixerConfiguration.json")
            with open(path, encoding="utf-8") as file:
                configuration = json.load(file)
            monitor = next(o for o in configuration["configuration"]["outputs"] if o["mixerID"] == MONITOR_MIX)
            monitor["volume"], monitor["muted"] = 1.0, False
            configuration["configuration"]["inputs"] = [
                {"identifier": APPLICATION, "name": "Tone A", "nodeType": 3, "mutedMixerIDs": [],
                 "volumes": {MONITOR_MIX: 1.0}}]
            with open(path, "w", encoding="utf-8") as file:
                json.dump(configuration, file)

            process, _ = start(program, env)
            try:
                wait_until("the program playing on the sink",
                           lambda: any(a.startswith("tessaro.output:") and b.startswith(SINK + ":")
                                       for a, b in links()))
                wait_until("Tone A linked to the capture alone", lambda: captured_alone(NODE_A))
                time.sleep(1.0)
                check_heard_once(home, "while_capturing")

                for quit_first in (True, False):
                    players[0] = restart_tone_a(home, players[0], quit_first)
                    time.sleep(0.5)
                    check_heard_once(home, "restarted_quit_first" if quit_first else "restarted_started_first")
                assert process.poll() is None, "the program ended"
                stop(process)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()

            time.sleep(0.5)
            after = record_ports(home, SINK, "monitor_", "tessaro_test_sink_after", 2.0)
            level = tone_db(after, 440, 0.5, 1.0)
            print(f"after quitting: Tone A on the sink at {level:.2f} dB", flush=True)
            assert abs(level - TONE_DB) < 1.5, level

            check_whole_at_quantum(program, env, home, 8192)
        finally:
            for player in players:
                end(player)
    print("application capture on PipeWire: ok")


if __name__ == "__main__":
    program_errors.run(main, sys.argv[1])
