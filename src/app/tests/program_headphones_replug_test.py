#!/usr/bin/env python3
"""The monitor mix's headphones unplugged and plugged back while a captured program plays, end to
end, against the private session of scripts/pipewire-session.sh (CTest starts it around this
test; the test refuses to run without it).

The headphones are a second sink of the session ("tessaro_test_headphones"), the desktop's default
while they are plugged in; the monitor mix follows the default. A program ("Music Player", pw-play
at 440 Hz) is captured into a channel, and a 1 kHz tone is played into the microphone (the
session's source); both are in the monitor mix at full volume. The headphones then leave (their
node is destroyed: the default falls back to "tessaro_test_sink") and come back (made again and
chosen as the default). On each sink in turn both the microphone and the program are heard at
their level (sox reads, 100 ms blocks judge), and the program lives on throughout. Then, with the
microphone taken away, rounds of unplug and replug keep the captured program in the monitor mix and
in "Tessaro Stream", heard on the headphones within 2 s of each replug (0.1-0.3 s on an idle
machine; the silence this catches lasted 2.5 s and more, and a sanitized build on a machine with
a busy process per core takes up to 1 s); with the microphone back
it is heard in the monitor mix again (8 rounds,
TESSARO_REPLUG_ROUNDS sets another number); a round whose player itself has fallen silent is judged
again with a new player, and a silent "Tessaro Stream" recorder whose link the daemon gave the
program other memory (the maps show it) is followed by a new recorder, which must hear the mix."""
import json
import os
import re
import shutil
import signal
import struct
import sys
import tempfile
import time

import program_errors
from program_pipewire_capture_test import end, play
from program_pipewire_test import (MONITOR_MIX, SINK, SOURCE, environment, links, play_into_source,
                                   link_ports, program_plays_on, program_records, record_ports, session_manager_alive,
                                   set_volume, tool, unlinked_recorder, wait_until)
from program_virtual_devices_test import TONE_DB, judge, microphone_tone_file, run_once, steady_level, stop

HEADPHONES = "tessaro_test_headphones"
APPLICATION = "pw-cat:Music Player"
APPLICATION_TONE, MICROPHONE_TONE = 440, 1000
STREAM_NODE = "NorvaneTessaroStreamIn"  # "Tessaro Stream"
MICROPHONE_LESS_ROUNDS = int(os.environ.get("TESSARO_REPLUG_ROUNDS", "8"))
HEARD_AGAIN_WITHIN = 2.0  # seconds from a replug without the microphone to the program's sound


def plug_headphones():
    # With the session manager's default suspend timer, as real headphones have.
    tool("pw-cli", "create-node", "adapter",
         f'{{ factory.name = support.null-audio-sink node.name = "{HEADPHONES}" node.description = "Tessaro Test '
         f'Headphones" media.class = Audio/Sink object.linger = true audio.position = [ FL FR ] audio.rate = 48000 }}')
    wait_until("the headphones in the daemon", lambda: f'node.name = "{HEADPHONES}"' in tool("pw-cli", "ls", "Node"))
    tool("pw-metadata", "-n", "default", "0", "default.configured.audio.sink", f'{{ "name": "{HEADPHONES}" }}',
         "Spa:String:JSON")


def unplug_headphones():
    node = next(chunk for chunk in tool("pw-cli", "ls", "Node").split("\tid ")
                if f'node.name = "{HEADPHONES}"' in chunk)
    tool("pw-cli", "destroy", node.split(",", 1)[0].strip())
    # The session manager falls back to the sink by itself (the headphones stay the configured
    # default, as a desktop keeps the choice for when they return).


def node_id(name):
    return next((chunk.split(",", 1)[0].strip() for chunk in tool("pw-cli", "ls", "Node").split("\tid ")
                 if f'node.name = "{name}"' in chunk), None)


def remove_microphone():
    tool("pw-cli", "destroy", node_id(SOURCE))
    wait_until("the microphone gone", lambda: node_id(SOURCE) is None)


def restore_microphone():
    tool("pw-cli", "create-node", "adapter",
         f'{{ factory.name = support.null-audio-sink node.name = "{SOURCE}" node.description = "Tessaro Test Source" '
         'media.class = Audio/Source/Virtual object.linger = true device.bus = pci device.form-factor = microphone '
         'audio.position = [ FL FR ] audio.rate = 48000 }')
    wait_until("the microphone back", lambda: node_id(SOURCE) is not None)


def running(process, home):
    """True while the program runs; once it has ended, fails at once with how it ended and, for a
    quit by signal, who sent it (as the program's log names the sender): a program that ends
    during a device change must not pass for one that is slow to follow it. The session manager
    must live on too."""
    assert session_manager_alive(), "the session manager (WirePlumber) has ended"
    code = process.poll()
    if code is None:
        return True
    how = f"by signal {signal.Signals(-code).name}" if code < 0 else f"with exit code {code}"
    log = os.path.join(home, "state", "Tessaro", "logs", "Tessaro0.log")
    quits = []
    if os.path.exists(log):
        with open(log, encoding="utf-8", errors="replace") as file:
            quits = [line.strip() for line in file if "quit by signal" in line]
    sender = ""
    if quits:
        match = re.search(r"from process (\d+)", quits[-1])
        try:
            with open(f"/proc/{match.group(1)}/cmdline", "rb") as file:
                sender = " (sender: " + file.read().replace(b"\0", b" ").decode(errors="replace").strip() + ")"
        except (AttributeError, OSError):
            pass
    raise AssertionError(f"the program ended {how}: {quits[-1] if quits else 'no quit signal logged'}{sender}")


class Microphone:
    """The test's microphone: a player linked into the session's source. On a loaded machine the
    player now and then stops feeding the source (the source itself records digital silence while
    every link stands); it is then started again, once per judgement."""

    def __init__(self, tone):
        self.tone = tone
        self.player = play_into_source(tone)

    def source_silent(self, home, when):
        path = record_ports(home, SOURCE, "capture_", f"tessaro_test_source_{when.replace(' ', '_')}", 3.0)
        level = steady_level(path, MICROPHONE_TONE)
        print(f"the session's source itself {when}: {level:.2f} dB at {MICROPHONE_TONE} Hz", flush=True)
        return level < TONE_DB - 1.0

    def restart(self):
        self.stop()
        self.player = play_into_source(self.tone)

    def stop(self):
        self.player.kill()
        self.player.wait()


def both_heard(home, sink, when, microphone):
    path = record_ports(home, sink, "monitor_", f"tessaro_test_{when.replace(' ', '_')}", 3.0)
    try:
        judge(f"the microphone on {sink} {when}", path, MICROPHONE_TONE, TONE_DB)
    except AssertionError:
        # A silent source is the test's microphone failing, not the program losing it: judged
        # again with a new player; a source that carries the tone leaves the failure standing.
        if not microphone.source_silent(home, when):
            raise
        microphone.restart()
        time.sleep(1.0)
        path = record_ports(home, sink, "monitor_", f"tessaro_test_{when.replace(' ', '_')}_again", 3.0)
        judge(f"the microphone on {sink} {when}, its player started again", path, MICROPHONE_TONE, TONE_DB)
    try:
        judge(f"the program on {sink} {when}", path, APPLICATION_TONE, TONE_DB)
    except AssertionError:
        # Whether the program still plays into the capture, or on a sink.
        print("links from the program:", sorted((a, b) for a, b in links() if a.startswith("pw-play:")), flush=True)
        raise


def pipewire_memory(pid):
    """The PipeWire memory a process maps: the inode of each memfd and the size in its name."""
    memory = {}
    try:
        with open(f"/proc/{pid}/maps", encoding="utf-8") as maps:
            for line in maps:
                found = re.search(r" (\d+)\s+/memfd:pipewire-memfd:\S*size=(\d+)", line)
                if found:
                    memory[int(found[1])] = int(found[2])
    except OSError:
        pass
    return memory


def link_memory_missing(recorder_pid, program_pid):
    """The recorder's link memory the program does not map. Both ends of a link map its buffers
    and its io area (memory of more than a page; a node's activation fits one). PipeWire 0.3.65's
    daemon keeps a client's memory by file descriptor number, and a departed node's activation
    it left in the program's pool may name a new link's memory that got the same number: the
    program then writes the link's io into memory the recorder never reads, and the recorder
    hears digital silence."""
    ours = pipewire_memory(program_pid)
    return sorted(inode for inode, size in pipewire_memory(recorder_pid).items()
                  if size > os.sysconf("SC_PAGE_SIZE") and inode not in ours)


def stream_level(home, process, when, name):
    """What a recorder of "Tessaro Stream" hears of the program, and the memory of its link the
    program does not map."""
    missing = []
    path = record_ports(home, STREAM_NODE, "capture_", f"tessaro_test_stream_{name}", 3.0,
                        lambda recorder: missing.extend(link_memory_missing(recorder, process.pid)))
    level = steady_level(path, APPLICATION_TONE)
    print(f"the program in \"Tessaro Stream\" {when}: {level:.2f} dB", flush=True)
    return level, missing


def heard_after(home, plugged, name):
    """Seconds from the moment the headphones were plugged back (their node the default) to the
    captured program's first sound on them, read from a recorder of their monitor linked at
    once; None when it stays silent."""
    path = os.path.join(home, f"tessaro_test_{name}.wav")
    recorder = unlinked_recorder(f"tessaro_test_{name}", path)
    try:
        link_ports(HEADPHONES, "monitor_", f"tessaro_test_{name}", "input_")
        linked = time.monotonic()
        time.sleep(2.0)
    finally:
        recorder.send_signal(signal.SIGINT)
        recorder.wait(timeout=30)
    raw = path + ".f32"
    tool("sox", path, "-t", "f32", raw)
    with open(raw, "rb") as file:
        data = file.read()
    left = struct.unpack(f"<{len(data) // 4}f", data)[0::2]
    first = next((at for at, value in enumerate(left) if abs(value) > 0.01), None)
    return None if first is None else linked + first / 48000 - plugged


def program_in_both_mixes(home, process, sink, when, name):
    """The captured program in the monitor mix on the sink and in "Tessaro Stream"."""
    path = record_ports(home, sink, "monitor_", f"tessaro_test_{name}", 3.0)
    judge(f"the program on {sink} {when}", path, APPLICATION_TONE, TONE_DB)
    level, missing = stream_level(home, process, when, name)
    for again in range(1, 4):
        if level > -60.0 or not missing:
            break
        # The daemon's fault (link_memory_missing), shown by the maps: a later recorder's link
        # gets memory of its own, and hears the mix.
        print(f"the recorder's link memory {missing} is not the program's: recorded again", flush=True)
        level, missing = stream_level(home, process, f"{when}, recorder {again + 1}", f"{name}_again{again}")
    assert level > -60.0, f"\"Tessaro Stream\" is silent {when}: {level:.2f} dB (link memory the program lacks: {missing})"


def player_silent(home, when, name):
    """Whether the captured player's own ports are silent (recorded straight from them)."""
    path = record_ports(home, "pw-play", "output_", f"tessaro_test_player_{name}", 3.0)
    level = steady_level(path, APPLICATION_TONE)
    print(f"the player itself {when}: {level:.2f} dB at {APPLICATION_TONE} Hz", flush=True)
    return level < TONE_DB - 1.0


def first_start_at_full_volume(program, env, home):
    """A first start makes the configuration; its outputs are then set to play at full volume,
    unmuted. Returns the file's path and the configuration read from it."""
    run_once(program, env, lambda process, port: stop(process))
    path = os.path.join(home, "data", "Norvane", "Tessaro", "MixerConfiguration.json")
    with open(path, encoding="utf-8") as file:
        configuration = json.load(file)
    for output in configuration["configuration"]["outputs"]:
        output["volume"], output["muted"] = 1.0, False
    return path, configuration


def main(program):
    assert os.environ.get("TESSARO_PIPEWIRE_SESSION"), "runs only inside the private session of its CTest fixture"
    with tempfile.TemporaryDirectory(prefix="tessaro-headphones-") as home:
        env = environment(home)
        tone = microphone_tone_file(home)
        path, configuration = first_start_at_full_volume(program, env, home)
        inputs = configuration["configuration"]["inputs"]
        assert any(SOURCE in json.dumps(i) for i in inputs), inputs
        inputs.append({"identifier": APPLICATION, "name": "Music Player", "nodeType": 3, "mutedMixerIDs": [],
                       "volumes": {}})
        set_volume(inputs, MONITOR_MIX, 1.0)
        with open(path, "w", encoding="utf-8") as file:
            json.dump(configuration, file)

        plug_headphones()
        players = [play(home, "Music Player", APPLICATION_TONE)]  # its tone lasts 120 s
        microphone = Microphone(tone)
        try:
            def replug(process, port):
                wait_until("the monitor mix on the headphones",
                           lambda: running(process, home) and program_plays_on(HEADPHONES))
                wait_until("the program linked to the capture",
                           lambda: running(process, home) and any(a.startswith("pw-play:") and
                                                                  b.startswith("tessaro.capture:") for a, b in links()))
                time.sleep(1.0)
                both_heard(home, HEADPHONES, "at first", microphone)

                unplug_headphones()
                gone = time.monotonic()
                wait_until("the monitor mix on the sink", lambda: running(process, home) and program_plays_on(SINK),
                           limit=10.0)
                print(f"the monitor mix plays on the sink {1000 * (time.monotonic() - gone):.0f} ms after the unplug",
                      flush=True)
                time.sleep(1.0)
                running(process, home)
                both_heard(home, SINK, "after the unplug", microphone)

                plug_headphones()
                back = time.monotonic()
                wait_until("the monitor mix on the headphones again",
                           lambda: running(process, home) and program_plays_on(HEADPHONES), limit=10.0)
                print(f"the monitor mix plays on the headphones {1000 * (time.monotonic() - back):.0f} ms after the "
                      "replug", flush=True)
                time.sleep(1.0)
                both_heard(home, HEADPHONES, "after the replug", microphone)
                # The moment the program once vanished: some seconds after the replug.
                time.sleep(4.0)
                running(process, home)
                assert program_records(SOURCE), "the microphone is no longer recorded"

                # Without a microphone: every round leaves the captured program in the monitor mix
                # and in "Tessaro Stream"; with the microphone back, both are in the monitor mix.
                if MICROPHONE_LESS_ROUNDS:
                    remove_microphone()

                    def new_player():
                        end(players.pop())
                        players.append(play(home, "Music Player", APPLICATION_TONE))
                        wait_until("the program captured again", lambda: running(process, home) and any(
                            a.startswith("pw-play:") and b.startswith("tessaro.capture:") for a, b in links()))
                        time.sleep(1.0)

                    for number in range(1, MICROPHONE_LESS_ROUNDS + 1):
                        if number % 4 == 1:  # a player of its own for each four rounds
                            new_player()
                        for step, sink in ((unplug_headphones, SINK), (plug_headphones, HEADPHONES)):
                            step()
                            if sink == HEADPHONES:
                                heard = heard_after(home, time.monotonic(), f"replug_{number}")
                                print(f"round {number} without the microphone: the program heard on the "
                                      f"headphones {'never' if heard is None else f'{1000 * heard:.0f} ms'} after "
                                      "the replug", flush=True)
                                if heard is None or heard > HEARD_AGAIN_WITHIN:
                                    # A player that fell silent itself is the test's (judged below).
                                    assert player_silent(home, f"round {number}", f"{number}_replug"), \
                                        f"the program was heard only {heard} s after the replug (round {number})"
                            wait_until(f"the monitor mix on {sink} (round {number} without the microphone)",
                                       lambda: running(process, home) and program_plays_on(sink), limit=10.0)
                            time.sleep(1.0)
                            when = f"without the microphone, round {number} on {sink}"
                            try:
                                program_in_both_mixes(home, process, sink, when, f"{number}_{sink}")
                            except AssertionError:
                                # The player's own stream may stop being fed as its driver changes
                                # (libpipewire leaves it without a buffer until the graph's cycle
                                # changes; its own ports then carry digital silence while every
                                # link stands): that is the test's player failing, judged again
                                # with a new one. A player that plays leaves the failure standing.
                                if not player_silent(home, when, f"{number}_{sink}"):
                                    raise
                                new_player()
                                program_in_both_mixes(home, process, sink, when + ", its player started again",
                                                      f"{number}_{sink}_again")
                    restore_microphone()
                    microphone.restart()
                    wait_until("the microphone recorded again", lambda: running(process, home) and program_records(SOURCE))
                    time.sleep(1.0)
                    both_heard(home, HEADPHONES, "with the microphone back", microphone)
                stop(process)

            run_once(program, env, replug)
        finally:
            for player in players:
                end(player)
            microphone.stop()
            # The program's log stays in the test's own state folder, to read the order of events.
            logs = os.path.join(home, "state", "Tessaro", "logs")
            if os.environ.get("XDG_STATE_HOME") and os.path.isdir(logs):
                shutil.copytree(logs, os.path.join(os.environ["XDG_STATE_HOME"], "Tessaro", "logs"),
                                dirs_exist_ok=True)
    print("headphones unplugged and plugged back: ok")


if __name__ == "__main__":
    program_errors.run(main, sys.argv[1])
