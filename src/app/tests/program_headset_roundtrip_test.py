#!/usr/bin/env python3
"""A USB headset (a sink and a microphone of one device) unplugged and plugged back 20 times while
the program plays a captured program ("Music Player", pw-play at 440 Hz, in the monitor mix at
full volume), end to end, against the private session of scripts/pipewire-session.sh (CTest
starts it around this test; the test refuses to run without it).

Plugged in, the headset is the desktop's default sink and source; the monitor mix follows the
default sink onto it, the microphone channel stays on the session's source. Unplugged (both nodes
destroyed at once, as the kernel takes a USB device away) the default falls back to the session's
sink. Each round waits until the monitor mix plays on the new sink, and the program must live
through every round; the second half of the rounds runs without the microphone (its node gone).
While the headset is away the captured program is heard on the speakers (the session's sink),
and from 1 s to 2 s after each replug it is heard in the monitor mix on the headset and in
"Tessaro Stream" (sox reads, the median of 100 ms blocks judges); a round whose player itself has
fallen silent is judged again with a new player.
At the end the microphone is back and the monitor mix carries it on the headset (sox reads), and
the program's log holds no error line that only says a device left.

Then a start made while the headset was plugged in, whose only channel is the headset's own
microphone: rounds of unplug and replug with that channel as the first start left it (muted in
the monitor mix: the headset rests) and heard at full volume. The headset's nodes have the
session manager's default suspend timer, as a real device's: WirePlumber 0.4 crashes when that
timer fires on a node that has gone, and it must live through every round and the timer's 5 s
after the last."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import program_errors
from program_headphones_replug_test import APPLICATION, APPLICATION_TONE, STREAM_NODE, first_start_at_full_volume, running
from program_pipewire_capture_test import end, play
from program_pipewire_test import (MONITOR_MIX, SINK, SOURCE, SUSPEND_TIMER, configuration_file, departure_errors,
                                   environment, link_ports, links, play_into_source, program_plays_on, program_records,
                                   record_ports, session_manager_alive, set_volume, start, tool, unlinked_recorder,
                                   wait_until)
from steady_measure import tone_db
from program_virtual_devices_test import TONE_DB, judge, microphone_tone_file, run_once, stop

HEADSET_SINK, HEADSET_SOURCE = "tessaro_test_headset", "tessaro_test_headset_mic"
ROUNDS = int(os.environ.get("TESSARO_HEADSET_ROUNDS", "20"))
MICROPHONE_TONE = 1000


def node_listing():
    # Now and then (about one run in ten, under load) a pw-cli of this session never gets its
    # listing while the daemon idles: the listing is asked again by a new pw-cli. It only observes
    # the daemon; the program is judged by what it plays.
    for attempt in range(3):
        try:
            result = subprocess.run(["pw-cli", "ls", "Node"], capture_output=True, text=True, timeout=10)
        except subprocess.TimeoutExpired:
            print(f"pw-cli ls Node gave no listing in 10 s (attempt {attempt + 1})", flush=True)
            continue
        if result.returncode == 0:
            return result.stdout
    raise AssertionError("pw-cli never listed the daemon's nodes")


def node_ids(*names):
    found = {}
    for chunk in node_listing().split("\tid ")[1:]:
        for name in names:
            if f'node.name = "{name}"' in chunk:
                found[name] = chunk.split(",", 1)[0].strip()
    return found


def set_default(kind, name):
    tool("pw-metadata", "-n", "default", "0", f"default.configured.audio.{kind}", f'{{ "name": "{name}" }}',
         "Spa:String:JSON")


def default_is(kind, name):
    return f'"name":"{name}"' in tool("pw-metadata", "-n", "default", "0", f"default.audio.{kind}").replace(" ", "")


def plug_headset():
    # One USB device's two nodes, with the session manager's default suspend timer.
    common = ('object.linger = true audio.position = [ FL FR ] audio.rate = 48000 device.bus = usb '
              'device.form-factor = headset')
    tool("pw-cli", "create-node", "adapter",
         f'{{ factory.name = support.null-audio-sink node.name = "{HEADSET_SINK}" node.description = "Tessaro Test '
         f'Headset" media.class = Audio/Sink {common} }}')
    tool("pw-cli", "create-node", "adapter",
         f'{{ factory.name = support.null-audio-sink node.name = "{HEADSET_SOURCE}" node.description = "Tessaro Test '
         f'Headset Microphone" media.class = Audio/Source/Virtual {common} }}')
    wait_until("the headset in the daemon", lambda: len(node_ids(HEADSET_SINK, HEADSET_SOURCE)) == 2)
    # The desktop makes the headset its default. WirePlumber 0.4 now and then keeps the old default
    # sink when the configured one comes back, until the choice is written again.
    for _ in range(5):
        set_default("sink", HEADSET_SINK)
        set_default("source", HEADSET_SOURCE)
        deadline = time.monotonic() + 2.0
        while time.monotonic() < deadline and not default_is("sink", HEADSET_SINK):
            time.sleep(0.1)
        if default_is("sink", HEADSET_SINK):
            return
        set_default("sink", SINK)
    raise AssertionError("the session manager never made the headset its default sink")


def unplug_headset():
    ids = node_ids(HEADSET_SINK, HEADSET_SOURCE)
    for name in (HEADSET_SOURCE, HEADSET_SINK):
        if name in ids:
            tool("pw-cli", "destroy", ids[name])


def remove_microphone():
    tool("pw-cli", "destroy", node_ids(SOURCE)[SOURCE])
    wait_until("the microphone gone", lambda: SOURCE not in node_ids(SOURCE))


def restore_microphone():
    tool("pw-cli", "create-node", "adapter",
         f'{{ factory.name = support.null-audio-sink node.name = "{SOURCE}" node.description = "Tessaro Test Source" '
         'media.class = Audio/Source/Virtual object.linger = true device.bus = pci device.form-factor = microphone '
         'audio.position = [ FL FR ] audio.rate = 48000 }')
    wait_until("the microphone back", lambda: SOURCE in node_ids(SOURCE))


# The headset's microphone as the monitor mix's only channel: as the first start left it (muted
# there), and heard at full volume.
MICROPHONE_ONLY = [("muted in the monitor mix", False), ("heard in the monitor mix", True)]
MICROPHONE_ONLY_ROUNDS = 5


def headset_microphone_alone(program):
    with tempfile.TemporaryDirectory(prefix="tessaro-headset-mic-") as home:
        env = environment(home)
        plug_headset()
        process, _ = start(program, env)
        try:
            wait_until("the first start on the headset",
                       lambda: running(process, home) and program_records(HEADSET_SOURCE) and program_plays_on(HEADSET_SINK))
            stop(process)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        path = configuration_file(home)
        with open(path, encoding="utf-8") as file:
            first = json.load(file)
        assert HEADSET_SOURCE in json.dumps(first["configuration"]["inputs"]), first["configuration"]["inputs"]
        for state, heard in MICROPHONE_ONLY:
            configuration = json.loads(json.dumps(first))
            for output in configuration["configuration"]["outputs"]:
                output["volume"], output["muted"] = 1.0, False
            if heard:
                set_volume(configuration["configuration"]["inputs"], MONITOR_MIX, 1.0)
            with open(path, "w", encoding="utf-8") as file:
                json.dump(configuration, file)
            if HEADSET_SINK not in node_ids(HEADSET_SINK):
                plug_headset()
            process, _ = start(program, env)
            try:
                for number in range(1, MICROPHONE_ONLY_ROUNDS + 1):
                    when = f"the headset's microphone alone, {state}, round {number}"
                    wait_until(f"the program on the headset ({when})", lambda: running(process, home) and
                               program_records(HEADSET_SOURCE) and program_plays_on(HEADSET_SINK))
                    time.sleep(0.5)
                    unplug_headset()
                    wait_until(f"the monitor mix on {SINK} ({when})",
                               lambda: running(process, home) and program_plays_on(SINK))
                    time.sleep(0.5)
                    plug_headset()
                    print(f"{when}: the headset came and went", flush=True)
                wait_until("the program on the headset at last", lambda: running(process, home) and
                           program_records(HEADSET_SOURCE) and program_plays_on(HEADSET_SINK))
                unplug_headset()
                time.sleep(SUSPEND_TIMER + 2.0)  # the session manager's timer would have fired
                running(process, home)
                stop(process)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            print(f"the headset's microphone alone, {state}: the session manager lives on", flush=True)


def captured(process, home):
    return running(process, home) and any(a.startswith("pw-play:") and b.startswith("tessaro.capture:")
                                          for a, b in links())


def program_levels(home, places, when, name):
    """The captured program's tone in each (node, port prefix), recorded together for 1 s from now."""
    recorders = []
    try:
        for index, (node, prefix) in enumerate(places):
            recorder = f"tessaro_test_{name}_{index}"
            path = os.path.join(home, recorder + ".wav")
            recorders.append((unlinked_recorder(recorder, path), node, path))
        for index, (recorder, node, _) in enumerate(recorders):
            link_ports(node, places[index][1], f"tessaro_test_{name}_{index}", "input_")
        time.sleep(1.2)
    finally:
        for recorder, _, _ in recorders:
            recorder.send_signal(signal.SIGINT)
            recorder.wait(timeout=30)
    levels = {}
    for recorder, node, path in recorders:
        levels[node] = tone_db(path, APPLICATION_TONE, 0.1, 1.0)
        print(f"the captured program on {node} {when}: {levels[node]:.2f} dB", flush=True)
    return levels


def player_silent(home, name):
    """Whether the captured player's own ports carry nothing of its tone (recorded from them)."""
    level = tone_db(record_ports(home, "pw-play", "output_", f"tessaro_test_player_{name}", 1.2), APPLICATION_TONE,
                    0.1, 1.0)
    print(f"the player itself: {level:.2f} dB", flush=True)
    return level < TONE_DB - 1.0


def main(program):
    assert os.environ.get("TESSARO_PIPEWIRE_SESSION"), "runs only inside the private session of its CTest fixture"
    with tempfile.TemporaryDirectory(prefix="tessaro-headset-") as home:
        env = environment(home)
        tone = microphone_tone_file(home)
        path, configuration = first_start_at_full_volume(program, env, home)
        inputs = configuration["configuration"]["inputs"]
        inputs.append({"identifier": APPLICATION, "name": "Music Player", "nodeType": 3, "mutedMixerIDs": [],
                       "volumes": {}})
        set_volume(inputs, MONITOR_MIX, 1.0)
        with open(path, "w", encoding="utf-8") as file:
            json.dump(configuration, file)

        # The captured program's tone, long enough for every round.
        tool("sox", "-n", "-r", "48000", "-c", "2", "-b", "32", "-e", "floating-point",
             os.path.join(home, f"{APPLICATION_TONE}.wav"), "synth", "900", "sine", str(APPLICATION_TONE), "vol", "0.25")
        players = [play_into_source(tone), play(home, "Music Player", APPLICATION_TONE)]
        try:
            def plays_on(process, sink, when):
                try:
                    wait_until(f"the monitor mix on {sink} ({when})",
                               lambda: running(process, home) and program_plays_on(sink))
                except AssertionError:
                    print("the desktop's defaults:", tool("pw-metadata", "-n", "default", "0"), flush=True)
                    print("links:", sorted(links()), flush=True)
                    raise

            def heard(process, places, when, name):
                """The captured program at its level in every place. A player whose own stream has
                stopped being fed (libpipewire 0.3.65 may leave it without a buffer as its
                driver changes: its ports then carry digital silence while every link stands)
                is the test's player failing: it is started again and the places judged again
                once it is captured; a player that plays leaves the failure standing."""
                levels = program_levels(home, places, when, name)
                if all(abs(level - TONE_DB) < 1.0 for level in levels.values()):
                    return
                if not player_silent(home, name):
                    raise AssertionError(f"the captured program {when}: {levels}")
                end(players.pop())
                players.append(play(home, "Music Player", APPLICATION_TONE))
                wait_until("the new player captured", lambda: captured(process, home))
                time.sleep(1.0)
                levels = program_levels(home, places, when + ", its player started again", name + "_again")
                assert all(abs(level - TONE_DB) < 1.0 for level in levels.values()), \
                    f"the captured program {when}, its player started again: {levels}"

            def rounds(process, port):
                # Half the rounds with the microphone recorded, half without it: then no input
                # stream runs and the program's clock drives the outputs alone.
                for number in range(1, ROUNDS + 1):
                    if number == ROUNDS // 2 + 1:
                        remove_microphone()
                    replugged = time.monotonic()
                    plug_headset()
                    plays_on(process, HEADSET_SINK, f"round {number}")
                    wait_until(f"the program captured (round {number})", lambda: captured(process, home))
                    time.sleep(max(0.0, replugged + 1.0 - time.monotonic()))
                    heard(process, [(HEADSET_SINK, "monitor_"), (STREAM_NODE, "capture_")],
                          f"1 s after the replug, round {number}", f"replug_{number}")
                    unplug_headset()
                    plays_on(process, SINK, f"round {number}")
                    heard(process, [(SINK, "monitor_")], f"with the headset away, round {number}", f"away_{number}")
                    running(process, home)
                    print(f"round {number}: the headset came and went", flush=True)
                restore_microphone()
                players.insert(0, play_into_source(tone))
                wait_until("the microphone recorded again", lambda: running(process, home) and program_records(SOURCE))
                plug_headset()
                plays_on(process, HEADSET_SINK, "at last")
                time.sleep(1.0)
                recorded = record_ports(home, HEADSET_SINK, "monitor_", "tessaro_test_headset_last", 3.0)
                judge("the microphone on the headset after the rounds", recorded, MICROPHONE_TONE, TONE_DB)
                running(process, home)
                stop(process)

            run_once(program, env, rounds)
            errors = departure_errors(home)
            assert not errors, "the microphone and the headset leaving were logged as errors:\n" + "\n".join(errors)
        finally:
            for player in players:
                player.kill()
                player.wait()
            unplug_headset()
            if SOURCE not in node_ids(SOURCE):
                restore_microphone()
            # The program's log stays in the session's folder, to read the order of events.
            logs = os.path.join(home, "state", "Tessaro", "logs")
            if os.path.isdir(logs):
                shutil.copytree(logs, os.path.join(os.environ["TESSARO_PIPEWIRE_SESSION"], "state", "Tessaro", "logs"),
                                dirs_exist_ok=True)
    print(f"a USB headset unplugged and plugged back {ROUNDS} times: ok")
    headset_microphone_alone(program)
    set_default("sink", SINK)
    set_default("source", SOURCE)
    print("the headset's microphone as the only channel, unplugged and plugged back: ok")


if __name__ == "__main__":
    program_errors.run(main, sys.argv[1])
