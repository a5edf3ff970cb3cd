#!/usr/bin/env python3
"""Saved effects through the ends of plug-in scans that do not simply list their plug-in, offscreen,
with the simulated application's 440 Hz tone as a channel carrying the tests' LV2 "Good Gain" (its
stored state at 0.5, so the tone is 6 dB lower once the effect runs). One case a row:

- library renamed away: the bundle is there but its library is not (an interrupted upgrade); the
  scan is complete without the plug-in, yet the effect keeps its place and settings, bypassed and
  logged why, and runs again once the library is back.
- description timed out: the first description outlasts its limit; the next start describes it
  again and the effect joins its chain.
- removal and join at once: one scan's end both takes out the effect of a plug-in gone from disk
  (on another channel) and describes the plug-in the tone's effect waited for; that effect joins.

Usage: program_scan_outcomes_test.py <Tessaro> <make_hostile_plugins.py> <folder of the hostile libraries>"""
import base64
import json
import os
import plistlib
import re
import shutil
import sys
import tempfile
import time

import program_saved_effects_test as saved
import program_start_test as base

BYPASSED = "are bypassed and keep their settings: its plug-in is installed but cannot be loaded"
REMOVED = "removed: its plug-in is not installed"


def found(name):
    return re.compile(r'did find plugin "' + name + r'" \((/audiounit/aufx/([^/]{4})/([^/]{4})/Tessaro Tests: '
                      + name + r')\)')


class Folders:
    """A home, plug-in folders with LV2 bundles of gains from the hostile library, and the
    program's files."""

    def __init__(self, home, folder, libdir, hostile):
        self.home, self.libdir, self.hostile = home, libdir, hostile
        self.lv2 = os.path.join(folder, "lv2")
        os.makedirs(self.lv2)
        self.capture = os.path.join(home, "capture")
        os.makedirs(self.capture)
        self.env = base.environment(home, self.capture)
        self.env.update(LV2_PATH=self.lv2, VST3_PATH=os.path.join(folder, "none"))
        self.configuration = os.path.join(home, "data", "Norvane", "Tessaro", "MixerConfiguration.json")
        self.stored = os.path.join(home, "state", "Tessaro", "plug-in-scan.txt")

    def bundle(self, name, uri, title, slow=False):
        path = os.path.join(self.lv2, name)
        os.makedirs(path)
        shutil.copyfile(os.path.join(self.libdir, "HostilePlugIns.so"), os.path.join(path, "HostilePlugIns.so"))
        text = self.hostile.PREFIXES + self.hostile.gain(uri, title, "HostilePlugIns.so")
        if slow:
            return path, saved.SlowManifest(path, text)
        with open(os.path.join(path, "manifest.ttl"), "w", encoding="utf-8") as file:
            file.write(text)
        return path, None

    def describe(self, program, *names):
        """A first run describes the plug-ins: their identifiers and codes."""
        with saved.running(program, self.env):
            saved.wait_until(lambda: all(found(n).search(self.log()) for n in names), 60)
        log = self.log()
        result = [found(n).search(log) for n in names]
        if not all(result):
            scan = [line for line in log.splitlines() if re.search(r"scan|bundle|plug-?in|lv2", line, re.I)]
            raise AssertionError(f"not described: {names}; the program's log of the scan:\n" + "\n".join(scan[-40:]))
        return [m.groups() for m in result]

    def log(self):
        return base.log_text(self.home)

    def clear_logs(self):
        for root, _, names in os.walk(self.home):
            for name in names:
                if name.endswith(".log"):
                    os.remove(os.path.join(root, name))

    def add_effects(self, effects):
        """effects: {input identifier: [effect]}; the tone is made an input, others are added."""
        with open(self.configuration, encoding="utf-8") as file:
            configuration = json.load(file)
        inputs = configuration["configuration"]["inputs"]
        for identifier, chain in effects.items():
            entry = next((i for i in inputs if i.get("identifier") == identifier), None)
            if entry is None:
                entry = {"identifier": identifier, "name": identifier, "nodeType": 3, "mutedMixerIDs": [],
                         "volumes": {mix: 1.0 for mix in base.MIXES}}
                inputs.append(entry)
            entry["filterConfigurations"] = chain
        with open(self.configuration, "w", encoding="utf-8") as file:
            json.dump(configuration, file)

    def effects_of(self, identifier):
        with open(self.configuration, encoding="utf-8") as file:
            inputs = json.load(file)["configuration"]["inputs"]
        entry = next((i for i in inputs if i.get("identifier") == identifier), {})
        return entry.get("filterConfigurations", [])

    def stream(self):
        with open(self.configuration, encoding="utf-8") as file:
            outputs = json.load(file)["configuration"]["outputs"]
        return next(o["identifier"] for o in outputs if o["mixerID"] == saved.STREAM_MIX)


def effect(ident, plugin, subtype, maker, name):
    code = lambda text: int.from_bytes(text.encode(), "big")
    state = plistlib.dumps({"version": 1, "type": code("aufx"), "subtype": code(subtype), "manufacturer": code(maker),
                            "name": "Untitled", "jucePluginState": saved.STATE.encode()}, fmt=plistlib.FMT_BINARY)
    return {"filterConfigID": ident, "pluginID": plugin, "pluginOriginalName": name, "pluginDisplayName": "My " + name,
            "pluginCategory": "", "pluginVendor": "", "pluginURL": "", "activeMixerIDs": base.MIXES,
            "filterSettings": base64.b64encode(state).decode()}


def library_renamed_away(program, f):
    bundle, _ = f.bundle("good.lv2", "urn:tessaro-test:good-gain", "Good Gain")
    [(plugin, subtype, maker)] = f.describe(program, "Good Gain")
    gain = effect("saved-gain", plugin, subtype, maker, "Good Gain")
    f.add_effects({base.TONE_APP: [gain]})
    stream = f.stream()
    library = os.path.join(bundle, "HostilePlugIns.so")
    os.rename(library, library + ".part")
    f.clear_logs()
    with saved.running(program, f.env):
        saved.wait_until(lambda: "the plug-in scan has ended" in f.log(), 60)
        saved.assert_tone(f.capture, stream, base.TONE_DB, 30, "library renamed away")
    text = f.log()
    assert f"effects of {plugin} {BYPASSED} (its library is missing)" in text, text[-3000:]
    assert REMOVED not in text and "Missing Audio Plugins" not in text
    assert f.effects_of(base.TONE_APP) == [gain], f.effects_of(base.TONE_APP)

    os.rename(library + ".part", library)
    with saved.running(program, f.env):
        saved.assert_tone(f.capture, stream, base.TONE_DB - saved.HALF, 60, "library back")
    assert [e["filterConfigID"] for e in f.effects_of(base.TONE_APP)] == ["saved-gain"]


def description_timed_out(program, f):
    _, manifest = f.bundle("good.lv2", "urn:tessaro-test:good-gain", "Good Gain", slow=True)
    try:
        manifest.feed()
        [(plugin, subtype, maker)] = f.describe(program, "Good Gain")
        manifest.hold()
        gain = effect("saved-gain", plugin, subtype, maker, "Good Gain")
        f.add_effects({base.TONE_APP: [gain]})
        stream = f.stream()
        os.remove(f.stored)  # nothing stored: the bundle's first description is the one that times out
        f.clear_logs()
        with saved.running(program, f.env):
            saved.wait_until(lambda: "took longer than 30 s" in f.log(), 60)
        text = f.log()
        assert "good.lv2 is skipped: the scan took longer than 30 s; it is described again at the next scan" in text, \
            text[-3000:]
        assert f.effects_of(base.TONE_APP) == [gain]

        manifest.feed()
        with saved.running(program, f.env):
            saved.assert_tone(f.capture, stream, base.TONE_DB - saved.HALF, 60, "described again")
        assert "its effects join their chains" in f.log()
    finally:
        manifest.hold()


def removal_and_join_at_once(program, f):
    _, manifest = f.bundle("good.lv2", "urn:tessaro-test:good-gain", "Good Gain", slow=True)
    gone, _ = f.bundle("gone.lv2", "urn:tessaro-test:gone-gain", "Gone Gain")
    try:
        manifest.feed()
        [(plugin, subtype, maker), (other, other_subtype, other_maker)] = f.describe(program, "Good Gain", "Gone Gain")
        manifest.hold()
        gain = effect("saved-gain", plugin, subtype, maker, "Good Gain")
        elsewhere = "com.example.OtherApp"
        f.add_effects({base.TONE_APP: [gain],
                       elsewhere: [effect("gone-gain", other, other_subtype, other_maker, "Gone Gain")]})
        stream = f.stream()
        shutil.rmtree(gone)
        os.remove(f.stored)  # both wait for the scan: one is described at its end, the other is gone
        f.clear_logs()
        with saved.running(program, f.env):
            saved.assert_tone(f.capture, stream, base.TONE_DB, 30, "both waiting")
            manifest.feed()
            saved.wait_until(lambda: REMOVED in f.log(), 60)
            saved.assert_tone(f.capture, stream, base.TONE_DB - saved.HALF, 60, "removed and joined")
        text = f.log()
        assert f'effect "My Gone Gain" ({other}) {REMOVED}' in text, text[-3000:]
        assert "its effects join their chains" in text
        assert f.effects_of(elsewhere) == []
        assert [e["filterConfigID"] for e in f.effects_of(base.TONE_APP)] == ["saved-gain"]
    finally:
        manifest.hold()


CASES = [
    ("library renamed away", library_renamed_away),
    ("description timed out", description_timed_out),
    ("removal and join at once", removal_and_join_at_once),
]


def main(program, script, libdir):
    sys.path.insert(0, os.path.dirname(script))
    import make_hostile_plugins as hostile

    for name, case in CASES:
        print(f"case: {name}", flush=True)
        with tempfile.TemporaryDirectory(prefix="tessaro-scan-outcomes-") as home, \
                tempfile.TemporaryDirectory(prefix="tessaro-scan-outcomes-plugins-") as folder:
            began = time.monotonic()
            case(program, Folders(home, folder, libdir, hostile))
            print(f"case: {name}: ok ({time.monotonic() - began:.0f} s)", flush=True)
    print("scan outcomes: ok")


if __name__ == "__main__":
    main(*sys.argv[1:4])
