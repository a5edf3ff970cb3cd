#!/usr/bin/env python3
"""The program through restarts of the PipeWire daemon ("restart pipewire": pipewire and
wireplumber stopped and started again), end to end, against the private session of
scripts/pipewire-session.sh (CTest starts it around this test; the test refuses to run without
it).

First start makes the saved file (the default source a channel, made the SFX channel so that all
three mixes take it); its levels are then set (the microphone at 0.5 in every mix, every output
at 1.0). Second start, with a 1 kHz tone played into the source: "Tessaro Stream", "Tessaro
MicrophoneFX" and the monitor mix on the sink carry it. Then the daemons go away, each time
longer than the engine takes to notice: 3 s with the session manager back a second after the
daemon (as a desktop's restart does), and a short one with the source device made before the
sink. Within a few seconds of the devices' return the program records the source again, its
monitor stream plays on the sink again and both virtual devices are nodes again; every mix carries
the tone at the same level as before (sox reads, 100 ms blocks judge). The saved file is the same
as before the restarts."""
import json
import os
import subprocess
import sys
import tempfile
import time

import program_errors
from program_pipewire_test import (CHANNEL_VOLUME, MONITOR_MIX, SINK, SOURCE, departure_errors, environment,
                                   play_into_source, program_plays_on, program_records, record_monitor, set_volume, wait_until)
from program_virtual_devices_test import (EFFECTS_MIX, MICROPHONE_TONE, NODES, SFX_CHANNEL, STREAM_MIX, TONE_DB,
                                          first_start, judge, microphone_tone_file, ours, record_node, run_once, stop)


# Outages: seconds both daemons stay away, seconds the session manager comes after the daemon,
# whether the source device is made again before the sink.
OUTAGES = [(3, 1, False), (0.1, 0, True)]
# A person waits seconds for the sound to come back; a loaded machine takes longer than an idle
# one to start the daemons' own tools that look.
BACK_WITHIN = 8.0


def restart_daemons(down, manager_after, source_first):
    """Stops pipewire and wireplumber and starts them again as told; returns once the daemons
    answer and the virtual devices are back."""
    command = ["bash", os.environ["TESSARO_PIPEWIRE_SESSION_SCRIPT"], "restart", os.environ["TESSARO_PIPEWIRE_SESSION"],
               "--down", str(down), "--manager-after", str(manager_after)]
    if source_first:
        command.append("--source-first")
    # A loaded machine takes its time to start the daemons and their tools.
    subprocess.run(command, check=True, timeout=180, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main(program):
    assert os.environ.get("TESSARO_PIPEWIRE_SESSION"), "runs only inside the private session of its CTest fixture"
    with tempfile.TemporaryDirectory(prefix="tessaro-restart-") as home:
        env = environment(home)
        tone = microphone_tone_file(home)
        path, configuration = first_start(program, env, home)
        inputs = configuration["configuration"]["inputs"]
        # The microphone-effects mix takes the SFX channel: the source in it, all three mixes run it.
        microphone = next(g for g in inputs if any(i["identifier"] == SOURCE for i in g.get("inputs", [])))
        microphone["identifier"] = SFX_CHANNEL
        for mix in (MONITOR_MIX, STREAM_MIX, EFFECTS_MIX):
            set_volume(inputs, mix, CHANNEL_VOLUME)
        with open(path, "w", encoding="utf-8") as file:
            json.dump(configuration, file)

        def mixes_carry_the_tone(when):
            player = play_into_source(tone)
            try:
                time.sleep(1.0)
                judge(f"Tessaro Stream {when}", record_node(home, "NorvaneTessaroStreamIn", "tessaro_test_stream", 3.0),
                      MICROPHONE_TONE)
                # That mix takes its channels at unity, whatever their volume in the others.
                judge(f"Tessaro MicrophoneFX {when}",
                      record_node(home, "NorvaneTessaroMicrophoneFXIn", "tessaro_test_effects", 3.0), MICROPHONE_TONE,
                      TONE_DB)
                judge(f"the monitor mix on the sink {when}", record_monitor(home, "tessaro_test_monitor", 3.0),
                      MICROPHONE_TONE)
            finally:
                player.kill()
                player.wait()

        def through_a_restart(process, port):
            wait_until("the monitor mix playing on the sink", lambda: program_plays_on(SINK))
            mixes_carry_the_tone("before the restart")
            with open(path, "rb") as file:
                saved = file.read()

            for down, manager_after, source_first in OUTAGES:
                kind = (f"{down} s outage, the session manager {manager_after} s after the daemon"
                        + (", the source first" if source_first else ""))
                restart_daemons(down, manager_after, source_first)
                back = time.monotonic()
                wait_until(f"the program recording the source again after the {kind}", lambda: program_records(SOURCE),
                           limit=BACK_WITHIN)
                wait_until(f"the monitor mix playing on the sink again after the {kind}",
                           lambda: program_plays_on(SINK), limit=BACK_WITHIN)
                wait_until(f"the virtual devices in the daemon again after the {kind}",
                           lambda: sorted(ours()) == sorted(NODES), limit=BACK_WITHIN)
                took = time.monotonic() - back
                print(f"{kind}: streams, links and virtual devices back {1000 * took:.0f} ms after the devices",
                      flush=True)
                assert process.poll() is None, "the program ended"
                mixes_carry_the_tone(f"after the {kind}")  # with a new player: the restart ended the last
            with open(path, "rb") as file:
                assert file.read() == saved, "the saved file changed through the restarts"
            stop(process)

        run_once(program, env, through_a_restart)
        assert ours() == [], ours()
        errors = departure_errors(home)
        assert not errors, "devices leaving with the daemon were logged as errors:\n" + "\n".join(errors)
    print("daemon restart: ok")


if __name__ == "__main__":
    program_errors.run(main, sys.argv[1])
