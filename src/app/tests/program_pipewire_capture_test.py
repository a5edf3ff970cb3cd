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
Once the program has quit, the sink hears Tone A directly again."""
import json
import math
import os
import subprocess
import sys
import tempfile
import time

import program_errors
from steady_measure import tone_db
from program_pipewire_test import (environment, links, record_ports, start, stop, tool, wait_until, SINK,
                                   MONITOR_MIX)

TONE_AMPLITUDE = 0.25
TONE_DB = 20 * math.log10(TONE_AMPLITUDE / math.sqrt(2))
APPLICATION = "pw-cat:Tone A"


def play(folder, name, frequency):
    path = os.path.join(folder, f"{frequency}.wav")
    tool("sox", "-n", "-r", "48000", "-c", "2", "-b", "32", "-e", "floating-point", path, "synth", "60", "sine",
         str(frequency), "vol", str(TONE_AMPLITUDE))
    return subprocess.Popen(["pw-play", "-P", f'{{ application.name = "{name}" }}', path],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main(program):
    assert os.environ.get("TESSARO_PIPEWIRE_SESSION"), "runs only inside the private session of its CTest fixture"
    with tempfile.TemporaryDirectory(prefix="tessaro-pipewire-capture-") as home:
        env = environment(home)
        players = [play(home, "Tone A", 440), play(home, "Tone B", 1000)]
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
                wait_until("Tone A linked to the capture",
                           lambda: any(a.startswith("pw-play:") and b.startswith("tessaro.capture:")
                                       for a, b in links()))
                time.sleep(1.0)
                mix = record_ports(home, "tessaro.output", "output_", "tessaro_test_mix", 2.5)
                sink = record_ports(home, SINK, "monitor_", "tessaro_test_sink_during", 2.5)
                levels = {"mix 440": tone_db(mix, 440), "mix 1000": tone_db(mix, 1000),
                          "sink 440": tone_db(sink, 440), "sink 1000": tone_db(sink, 1000)}
                print("while capturing (dB):", {k: round(v, 2) for k, v in levels.items()},
                      "expected", round(TONE_DB, 2), flush=True)
                assert abs(levels["mix 440"] - TONE_DB) < 1.5, levels
                assert levels["mix 1000"] < -60, levels
                # Once: through the monitor mix, not also directly (that would be 6 dB more).
                assert abs(levels["sink 440"] - TONE_DB) < 1.5, levels
                assert abs(levels["sink 1000"] - TONE_DB) < 1.5, levels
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
        finally:
            for player in players:
                player.kill()
                player.wait()
    print("application capture on PipeWire: ok")


if __name__ == "__main__":
    program_errors.run(main, sys.argv[1])
