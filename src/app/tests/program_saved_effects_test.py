#!/usr/bin/env python3
"""A saved effect through starts whose plug-in scan is slow, offscreen, with the simulated
application's 440 Hz tone as a channel carrying an LV2 gain (the tests' "Good Gain", its stored
state at 0.5). The gain's bundle is described slowly: its manifest is a pipe that this test
feeds only when it lets the scanner go on.

- With nothing stored and the scanner held: the program serves and plays at once (the tone on
  the stream mix's output at its own level), the effect keeps its place and its settings (the
  file saved at the quit holds it as it was), and nothing is reported missing.
- Held again, then let go: once the scan describes the gain, the effect joins its chain with its
  state (the tone 6 dB lower) without a restart of the program.
- Its plug-in marked as one that crashed: the program still serves and plays, and without a
  display the "Audio Effects Bypassed" notice is only logged, the effect stays untold.
- Its bundle gone from disk: the complete scan takes the effect out and says so in the log.

Usage: program_saved_effects_test.py <Tessaro> <make_hostile_plugins.py> <folder of the hostile libraries>"""
import base64
import contextlib
import json
import os
import plistlib
import re
import shutil
import sys
import tempfile
import threading
import time

import program_start_test as base

STREAM_MIX = "com.norvane.mix.stream"
FOUND = re.compile(r'did find plugin "Good Gain" \((/audiounit/aufx/([^/]{4})/([^/]{4})/Tessaro Tests: Good Gain)\)')
HALF = 20 * 0.30103  # 0.5 as a gain, in dB
STATE = ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
         "<urn:tessaro:lv2-state> a pset:Preset ; lv2:appliesTo <urn:tessaro-test:good-gain> ; lv2:port [ lv2:symbol "
         "\"gain\" ; pset:value \"0.5\"^^<http://www.w3.org/2001/XMLSchema#float> ] .\n")


class SlowManifest:
    """A bundle whose manifest.ttl is a pipe: a scanner that opens it waits until fed. Each
    reader gets one copy; the pipe's time is set back after each, so the bundle's stamp stays."""

    def __init__(self, bundle, text):
        self.path = os.path.join(bundle, "manifest.ttl")
        os.mkfifo(self.path)
        self.stamp = os.stat(self.path)
        self.text = text.encode()
        self.feeding = None
        self.stop = False

    def feed(self):
        if not self.feeding:
            self.stop = False
            self.feeding = threading.Thread(target=self._serve, daemon=True)
            self.feeding.start()

    def hold(self):
        if not self.feeding:
            return
        self.stop = True
        # A writer waiting for a reader is woken by one of our own.
        reader = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
        self.feeding.join(10)
        os.close(reader)
        os.utime(self.path, ns=(self.stamp.st_atime_ns, self.stamp.st_mtime_ns))
        self.feeding = None

    def _serve(self):
        while not self.stop:
            fd = os.open(self.path, os.O_WRONLY)
            try:
                if not self.stop:
                    os.write(fd, self.text)
            except BrokenPipeError:
                pass
            finally:
                os.close(fd)
                os.utime(self.path, ns=(self.stamp.st_atime_ns, self.stamp.st_mtime_ns))
            time.sleep(0.5)  # the reader has read to its end before the next copy


@contextlib.contextmanager
def running(program, env):
    """The program started (serving its control surface), ended by SIGTERM when the block is
    through (exit status 0), killed should the block fail."""
    process, _ = base.start(program, env)
    try:
        yield process
        base.stop(process)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.2)
    return condition()


def assert_tone(capture, uid, expected, seconds, what):
    """The tone on the output at the expected level, waited for: within 1 dB above it, or 2.5 dB
    below (a render late on a loaded machine leaves a gap), so that a gain of 0.5 (-6 dB) is told
    from none either way."""
    level = None

    def heard():
        nonlocal level
        time.sleep(0.6)  # the last half second is newly written
        found = base.levels(capture, uid, 440)
        level = found[0] if found else None
        return level is not None and expected - 2.5 < level < expected + 1.0

    ok = wait_until(heard, seconds)
    print(f"{what}: stream at {level} dB, expected {expected:.2f}", flush=True)
    assert ok, (what, level)


def saved_effect(path):
    with open(path, encoding="utf-8") as file:
        inputs = json.load(file)["configuration"]["inputs"]
    tone = next(i for i in inputs if i.get("identifier") == base.TONE_APP)
    return tone.get("filterConfigurations", [])


def main(program, script, libdir):
    sys.path.insert(0, os.path.dirname(script))
    import make_hostile_plugins as hostile

    with tempfile.TemporaryDirectory(prefix="tessaro-saved-effects-") as home, \
            tempfile.TemporaryDirectory(prefix="tessaro-saved-effects-plugins-") as folder:
        bundle = os.path.join(folder, "lv2", "good.lv2")
        os.makedirs(bundle)
        shutil.copyfile(os.path.join(libdir, "HostilePlugIns.so"), os.path.join(bundle, "HostilePlugIns.so"))
        manifest = SlowManifest(bundle, hostile.PREFIXES + hostile.gain("urn:tessaro-test:good-gain", "Good Gain",
                                                                        "HostilePlugIns.so"))
        capture = os.path.join(home, "capture")
        os.makedirs(capture)
        env = base.environment(home, capture)
        env.update(LV2_PATH=os.path.join(folder, "lv2"), VST3_PATH=os.path.join(folder, "none"))
        path = os.path.join(home, "data", "Norvane", "Tessaro", "MixerConfiguration.json")
        stored = os.path.join(home, "state", "Tessaro", "plug-in-scan.txt")
        try:
            # A first run describes the gain: its identifier, and a configuration to give it to.
            manifest.feed()
            with running(program, env):
                wait_until(lambda: FOUND.search(base.log_text(home)), 60)
            found = FOUND.search(base.log_text(home))
            assert found, "the gain was never described"
            plugin, subtype, maker = found.groups()
            manifest.hold()

            with open(path, encoding="utf-8") as file:
                configuration = json.load(file)
            outputs = configuration["configuration"]["outputs"]
            stream = next(o["identifier"] for o in outputs if o["mixerID"] == STREAM_MIX)
            code = lambda text: int.from_bytes(text.encode(), "big")
            state = plistlib.dumps({"version": 1, "type": code("aufx"), "subtype": code(subtype),
                                    "manufacturer": code(maker), "name": "Untitled",
                                    "jucePluginState": STATE.encode()}, fmt=plistlib.FMT_BINARY)
            effect = {"filterConfigID": "saved-gain", "pluginID": plugin, "pluginOriginalName": "Good Gain",
                      "pluginDisplayName": "My Gain", "pluginCategory": "", "pluginVendor": "", "pluginURL": "",
                      "activeMixerIDs": base.MIXES, "filterSettings": base64.b64encode(state).decode()}
            configuration["configuration"]["inputs"].append(
                {"identifier": base.TONE_APP, "name": "Tone Generator", "nodeType": 3, "mutedMixerIDs": [],
                 "volumes": {mix: 1.0 for mix in base.MIXES}, "filterConfigurations": [effect]})
            with open(path, "w", encoding="utf-8") as file:
                json.dump(configuration, file)
            os.remove(stored)  # a cleaned state folder, or the first start of this version

            # Nothing stored and the scanner held: past the 3 s an earlier start waited, the
            # effect is kept, the mixes play, and the quit saves the effect as it was.
            for log in [os.path.join(root, name) for root, _, names in os.walk(home) for name in names
                        if name.endswith(".log")]:
                os.remove(log)
            began = time.monotonic()
            with running(program, env):
                print(f"held scan: served after {time.monotonic() - began:.2f} s", flush=True)
                assert_tone(capture, stream, base.TONE_DB, 30, "held scan")
                wait_until(lambda: time.monotonic() > began + 5, 10)
            text = base.log_text(home)
            assert "keep their place until the plug-in scan has described it" in text
            assert "removed: its plug-in is not installed" not in text
            assert "Missing Audio Plugins" not in text
            assert saved_effect(path) == [effect], saved_effect(path)
            print("held scan: the saved effect is kept as it was", flush=True)

            # Held, then let go while the program runs: the effect joins with its state.
            with running(program, env) as process:
                assert_tone(capture, stream, base.TONE_DB, 30, "held again")
                manifest.feed()
                assert_tone(capture, stream, base.TONE_DB - HALF, 60, "scan let go")
                assert process.poll() is None
            assert "its effects join their chains" in base.log_text(home)
            kept = saved_effect(path)
            assert [e["filterConfigID"] for e in kept] == ["saved-gain"] and kept[0]["pluginID"] == plugin, kept

            # Marked as crashed in an earlier run: bypassed, told in the log only (no display).
            effects = os.path.join(home, "state", "Tessaro", "effects")
            os.makedirs(effects, exist_ok=True)
            with open(os.path.join(effects, "crashed-999999999-0"), "w", encoding="utf-8") as file:
                file.write(f"aufx/{subtype}/{maker}\tTessaro Tests: Good Gain\n")
            with running(program, env):
                assert_tone(capture, stream, base.TONE_DB, 30, "bypassed")
            text = base.log_text(home)
            assert re.search(r'"Audio Effects Bypassed", not shown without a display: Tessaro Tests: Good Gain', text)
            with open(os.path.join(effects, "bypassed-effects"), encoding="utf-8") as file:
                listed = file.read()
            assert f"\t0\taufx/{subtype}/{maker}\t" in listed, f"told without a display: {listed!r}"
            assert [e["filterConfigID"] for e in saved_effect(path)] == ["saved-gain"]

            # Its bundle gone: the scan is complete without it, and the effect goes.
            manifest.hold()
            shutil.rmtree(bundle)
            with running(program, env):
                wait_until(lambda: "removed: its plug-in is not installed" in base.log_text(home), 60)
            text = base.log_text(home)
            assert re.search(r'"Missing Audio Plugins", not shown without a display: My Gain', text), text[-3000:]
            assert saved_effect(path) == [], saved_effect(path)
            print("bundle gone: the effect is removed", flush=True)
        finally:
            manifest.hold()
    print("saved effects: ok")


if __name__ == "__main__":
    main(*sys.argv[1:4])
