#!/usr/bin/env python3
"""Starts the program offscreen with plug-in folders full of hostile bundles (LV2: a missing
library, effects that crash or hang in instantiate or run, a port index out of range, a port
count far beyond any effect's, a dynamic manifest whose library crashes, link loops, an unreadable
bundle, a broken copy of a good effect's URI; VST3: a module that crashes and one that hangs as
they load; made by platform/audio-toolbox/tests/hostile/make_hostile_plugins.py), twice.

Each start serves the control surface before its scan has ended (the hanging bundles hold the
scan for their 30 s limit, so a start that waited for the scan would be served after it ended,
however busy the machine), keeps running, and its
plug-in list holds the good effects and none of the broken ones: the first start's once its scan has
ended (nothing is stored yet, and it does not wait for the scan), the second's at once. The first
start stores what its scan found, failures included; the second answers from it at once.

Usage: program_hostile_plugins_test.py <Tessaro> <make_hostile_plugins.py> <folder of the hostile libraries>"""
import asyncio
import os
import re
import subprocess
import sys
import tempfile
import time

import websockets

import program_start_test as base

GOOD = ["Good Gain", "Crash In Instantiate", "Hang In Instantiate", "Crash In Run", "Hang In Run"]
BROKEN = ["Broken Copy", "Missing Library", "Index Out Of Range", "Many Ports"]
SCAN_ENDED = "the plug-in scan has ended"
FOUND = re.compile(r'did find plugin "([^"]*)" \(/audiounit/aufx/[^)]*\) from category "Tessaro Tests"')


def ask(port):
    async def run():
        async with websockets.connect(f"ws://127.0.0.1:{port}", open_timeout=30) as socket:
            await socket.send('{"jsonrpc":"2.0","id":3,"method":"getApplicationInfo"}')
            while True:
                answer = await asyncio.wait_for(socket.recv(), 30)
                if '"id":3' in answer:
                    assert '"appName":"Norvane Tessaro"' in answer, answer
                    return

    asyncio.run(run())


def served_after(program, env):
    began = time.monotonic()
    process, port = base.start(program, env)
    return process, port, time.monotonic() - began


def main(program, script, libdir):
    # The same start with empty plug-in folders, for comparison in the output.
    with tempfile.TemporaryDirectory(prefix="tessaro-plain-") as home:
        env = base.environment(home)
        env.update(LV2_PATH=os.path.join(home, "none"), VST3_PATH=os.path.join(home, "none"))
        process, port, plain = served_after(program, env)
        try:
            ask(port)
        finally:
            base.stop(process)
    print(f"empty plug-in folders: control surface after {plain:.2f} s", flush=True)
    # The plug-in folders lie beside the home: their link loops stay out of the log search.
    with tempfile.TemporaryDirectory(prefix="tessaro-hostile-") as home, \
            tempfile.TemporaryDirectory(prefix="tessaro-hostile-plugins-") as folder:
        plugins = os.path.join(folder, "plugins")
        subprocess.run([sys.executable, script, plugins, libdir], check=True)
        try:
            env = base.environment(home)
            env.update(LV2_PATH=os.path.join(plugins, "lv2"), VST3_PATH=os.path.join(plugins, "vst3"))
            stored = os.path.join(home, "state", "Tessaro", "plug-in-scan.txt")
            walked = {}
            for start in ("first", "next"):
                ended = base.log_text(home).count(SCAN_ENDED)
                process, port, served = served_after(program, env)
                try:
                    ask(port)
                    print(f"{start} start: control surface after {served:.2f} s", flush=True)
                    assert base.log_text(home).count(SCAN_ENDED) == ended, \
                        f"{start} start: the control surface came after the scan had ended ({served:.1f} s)"
                    if start == "first":
                        # Nothing was stored: the list fills once the scan has ended (the hanging
                        # module at its limit), while the program runs on.
                        deadline = time.monotonic() + 90
                        while time.monotonic() < deadline and not all(
                                name in FOUND.findall(base.log_text(home)) for name in GOOD):
                            time.sleep(0.5)
                    time.sleep(2)
                    assert process.poll() is None, f"{start} start: the program ended ({process.returncode})"
                finally:
                    base.stop(process)
                text = base.log_text(home)
                listed = FOUND.findall(text)
                # Each walk of the registry lists the effects once; a scan that ends again (a
                # folder that changed meanwhile) walks it again.
                for name in GOOD:
                    earlier = walked.get(name, 0)
                    assert listed.count(name) > earlier, (start, name, listed)
                    walked[name] = listed.count(name)
                for name in BROKEN:
                    assert name not in listed, (start, name)
                assert os.path.exists(stored), "the scan was stored"
            with open(stored, encoding="utf-8", errors="replace") as file:
                records = file.read()
            assert re.search(r"^V\t[^\t]*/Crashing\.vst3\t[^\t]*\t0\t", records, re.M), "the crashing module is recorded"
            assert re.search(r"^L\t[^\t]*/hostile\.lv2\t[^\t]*\t1\t", records, re.M), records[:2000]
        finally:
            subprocess.run([sys.executable, script, "--remove", plugins], check=True)


if __name__ == "__main__":
    main(*sys.argv[1:4])
