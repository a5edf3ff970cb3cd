#!/usr/bin/env python3
"""The program through a restart of the PipeWire daemon ("restart pipewire": pipewire and
wireplumber stopped and started again), end to end, against the private session of
scripts/pipewire-session.sh (CTest starts it around this test; the test refuses to run without
it).

First start makes the saved file (the default source a channel); its levels are then set (the
microphone at 0.5 in every mix, every output at 1.0). Second start, with a 1 kHz tone played into
the source: "Tessaro Stream" and the monitor mix on the sink carry it. Then the daemons restart.
Within 5 s after they are back the program records the source again, its monitor stream plays
on the sink again and "Tessaro Stream" and "Tessaro MicrophoneFX" are nodes again; both mixes
carry the tone at the same level as before (sox reads, 100 ms blocks judge). The saved file is
the same as before the restart."""
import json
import os
import subprocess
import sys
import tempfile
import time

import program_errors
from program_pipewire_test import (CHANNEL_VOLUME, MONITOR_MIX, SINK, SOURCE, environment, play_into_source,
                                   program_plays_on, program_records, record_monitor, set_volume, wait_until)
from program_virtual_devices_test import (EFFECTS_MIX, MICROPHONE_TONE, NODES, STREAM_MIX, first_start, judge,
                                          microphone_tone_file, ours, record_node, run_once, stop)


def restart_daemons():
    """Stops and starts pipewire and wireplumber; returns once they answer again."""
    subprocess.run(["bash", os.environ["TESSARO_PIPEWIRE_SESSION_SCRIPT"], "restart",
                    os.environ["TESSARO_PIPEWIRE_SESSION"]], check=True, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main(program):
    assert os.environ.get("TESSARO_PIPEWIRE_SESSION"), "runs only inside the private session of its CTest fixture"
    with tempfile.TemporaryDirectory(prefix="tessaro-restart-") as home:
        env = environment(home)
        tone = microphone_tone_file(home)
        path, configuration = first_start(program, env, home)
        inputs = configuration["configuration"]["inputs"]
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

            restart_daemons()
            back = time.monotonic()
            wait_until("the program recording the source again", lambda: program_records(SOURCE), limit=5.0)
            wait_until("the monitor mix playing on the sink again", lambda: program_plays_on(SINK), limit=5.0)
            wait_until("the virtual devices in the daemon again", lambda: sorted(ours()) == sorted(NODES), limit=5.0)
            took = time.monotonic() - back
            print(f"streams, links and virtual devices back {1000 * took:.0f} ms after the daemons", flush=True)
            assert took < 5.0, took
            assert process.poll() is None, "the program ended"
            mixes_carry_the_tone("after the restart")  # with a new player: the restart ended the last
            with open(path, "rb") as file:
                assert file.read() == saved, "the saved file changed through the restart"
            stop(process)

        run_once(program, env, through_a_restart)
        assert ours() == [], ours()
    print("daemon restart: ok")


if __name__ == "__main__":
    program_errors.run(main, sys.argv[1])
