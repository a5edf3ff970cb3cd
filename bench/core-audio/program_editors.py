#!/usr/bin/env python3
"""What the plug-ins' own editors cost through the real program on a PipeWire session, shown on a
plain X desktop (Xvfb with openbox), from /proc.

One chain in the microphone's channel, active in the monitor mix: ZamEQ2 as LV2 and, where it is
installed, as VST3 (one effect host for both); a tone plays into the microphone and the program
plays the monitor mix on the sink at a forced quantum (128 by default). Each editor is opened from
the effects popover (the row's pencil) and counted as shown once a window of the host's X
connection is in the editor window.

- Shown and idle: the CPU of the program, of its effect hosts (and of their main threads, which
  serve the editors) and of the X server, in percent of one core over 10 s (every thread,
  schedstat), with no editor open, with each plug-in's editor
  shown and left alone, and with none open again; the cycles the program logged as missed
  ("missed their time in N cycles", logged once a second) in each phase.
- Opened and closed: each editor opened, shown for 0.5 s and closed (Alt+F4), 20 times in a row
  (or times); the cycles the program logged as missed meanwhile, and the time from the pencil's
  click to the plug-in's window (median and longest).

The benchmark judges nothing.

    scripts/pipewire-session.sh run build/pw-bench /usr/bin/python3 bench/core-audio/program_editors.py \\
        build/src/app/Tessaro [quantum] [times]
"""
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "src", "app", "tests"))
sys.path.insert(0, HERE)

import effect_grid as grid  # noqa: E402
import program_desktop_test as desk  # noqa: E402
import program_effects as effects  # noqa: E402
import program_pipewire_test as pw  # noqa: E402
import program_quit_test as quitting  # noqa: E402

NAME = "ZamEQ2"
FOUND = re.compile(r'did find plugin "' + NAME + r'" \((/audiounit/aufx/[^)]*)\)')
BUNDLES = {"lv2": "/usr/lib/lv2/ZamEQ2.lv2", "vst3": "/usr/lib/vst3/ZamEQ2.vst3"}
SECONDS = 10
MAIN = "hosts' main threads"
HELD = 0.5  # seconds an editor stays shown in the rounds of opening and closing
TONE_HZ = 600
# The main window's first channel's effects button, and in the effects popover the first row's
# middle, the rows' pitch and the rows' pencil, from the window's and the popover's top left corner.
EFFECTS_BUTTON = (90, 312)
FIRST_ROW_Y, ROW_PITCH, PENCIL_X, ROW_X = 60, 29, 304, 134


def log(home):
    return quitting.log_text(home)


def describe(program, env, home, known):
    """A start that scans the plug-in folders until the log names a ZamEQ2 not known before: its id."""
    scans = log(home).count(grid.SCAN_ENDED)
    process, _ = pw.start(program, env)
    try:
        found = pw.wait_until("the plug-in described", lambda: set(FOUND.findall(log(home))) - known, 90)
        pw.wait_until("the scan ended", lambda: log(home).count(grid.SCAN_ENDED) > scans, 90)
        pw.stop(process)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    assert len(found) == 1, found
    return found.pop()


def configure(home, plugins):
    """The microphone's channel first, at full volume in the monitor mix, with the chain."""
    with open(pw.configuration_file(home), encoding="utf-8") as file:
        configuration = json.load(file)
    inputs = configuration["configuration"]["inputs"]
    group = quitting.channel_group(configuration)
    inputs.remove(group)
    inputs.insert(0, group)
    pw.set_volume([group], pw.MONITOR_MIX, 1.0)
    group["filterConfigurations"] = [{
        "filterConfigID": f"bench-{kind}", "pluginID": plugin, "pluginOriginalName": NAME,
        "pluginDisplayName": f"{NAME} {kind.upper()}", "pluginCategory": "", "pluginVendor": "",
        "pluginURL": "", "activeMixerIDs": [pw.MONITOR_MIX], "filterSettings": ""} for kind, plugin in plugins]
    with open(pw.configuration_file(home), "w", encoding="utf-8") as file:
        json.dump(configuration, file)


def open_editor(desktop, main, origin, row, title):
    """Opens the row's editor from the popover: (its window, seconds from the click to the
    plug-in's own window in it)."""
    if not desk.popover_open(desktop, main):
        desk.click(desktop, origin[0] + EFFECTS_BUTTON[0], origin[1] + EFFECTS_BUTTON[1])
    _, (px, py, _, _) = pw.wait_until("the effects popover", lambda: desk.popover_open(desktop, main))
    time.sleep(0.3)
    row_y = py + FIRST_ROW_Y + ROW_PITCH * row
    desktop.tool("xdotool", "mousemove", str(px + ROW_X), str(row_y))  # the row shows its buttons
    time.sleep(0.3)
    clicked = time.monotonic()
    desk.click(desktop, px + PENCIL_X, row_y)
    editor, _ = pw.wait_until(f"the editor of {title}", lambda: desk.editor_window(desktop, title), 30)
    pw.wait_until(f"the plug-in's view of {title}", lambda: desk.client_windows(desktop, editor, check=False), 30)
    return editor, time.monotonic() - clicked


def close_editor(desktop, editor, title):
    desk.key(desktop, editor, "alt+F4")
    pw.wait_until(f"the editor of {title} to close", lambda: desk.editor_window(desktop, title) is None, 30)


def thread_nanos(pid, tid):
    try:
        with open(f"/proc/{pid}/task/{tid}/schedstat") as file:
            return int(file.read().split()[0])
    except (FileNotFoundError, ProcessLookupError):
        return 0


def cpu(pids):
    """Nanoseconds on a CPU of each group of processes (every thread), and of the hosts' main
    threads alone (where their editors run)."""
    figures = {name: sum(effects.cpu_nanos(p) for p in group) for name, group in pids.items()}
    figures[MAIN] = sum(thread_nanos(p, p) for p in pids["hosts"])
    return figures


def realtime_threads(pid):
    """The process's threads that run SCHED_FIFO or SCHED_RR, by name."""
    found = []
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as file:
                text = file.read()
        except FileNotFoundError:
            continue
        if int(text[text.rindex(")") + 2:].split()[38]) in (1, 2):  # the policy, field 41
            found.append(text[text.index("(") + 1:text.rindex(")")])
    return sorted(found)


def phase(name, home, pid, server):
    """CPU in percent of one core over SECONDS (the program, its hosts, the X server) and the
    cycles logged as missed."""
    pids = {"program": [pid], "hosts": grid.host_processes(pid), "X server": [server]}
    before, missed0, began = cpu(pids), grid.missed(home, pid), time.monotonic()
    time.sleep(SECONDS)
    elapsed = time.monotonic() - began
    after = cpu(pids)
    time.sleep(1.2)  # the last second's misses are logged
    figures = {part: 100 * (after[part] - before[part]) / 1e9 / elapsed for part in after}
    figures["missed"] = grid.missed(home, pid) - missed0
    figures["host processes"] = len(pids["hosts"])
    print(f"{name}: " + ", ".join(f"{k} {v:.2f} %" if isinstance(v, float) else f"{k} {v}"
                                  for k, v in figures.items()) + f" (load {effects.load()})", flush=True)
    return figures


def main(program, quantum, times):
    assert os.environ.get("PIPEWIRE_RUNTIME_DIR"), \
        "no private session: run inside scripts/pipewire-session.sh"
    kinds = [kind for kind in ("lv2", "vst3") if os.path.isdir(BUNDLES[kind])]
    scratch = tempfile.mkdtemp(prefix="tessaro-editors-bench-")
    desktop = desk.Desktop(scratch)
    process = player = output = None
    kept = True  # the folder stays when the run fails
    try:
        home = os.path.join(scratch, "home")
        os.makedirs(home)
        env = pw.environment(home)
        folders = {kind: os.path.join(scratch, kind) for kind in ("lv2", "vst3")}
        for folder in folders.values():
            os.makedirs(folder)
        env.update(LV2_PATH=folders["lv2"], VST3_PATH=folders["vst3"])
        # The scan names no format: each bundle is described at a start of its own, the new
        # identifier being its plug-in's.
        plugins = []
        for kind in kinds:
            os.symlink(BUNDLES[kind], os.path.join(folders[kind], os.path.basename(BUNDLES[kind])))
            plugins.append((kind, describe(program, env, home, {p for _, p in plugins})))
        configure(home, plugins)
        print(f"load {effects.load()} on {os.cpu_count()} cores; effects {plugins}", flush=True)

        shown = dict(env, DISPLAY=desktop.display, QT_QPA_PLATFORM="xcb")
        output = open(os.path.join(scratch, "program.out"), "w", encoding="utf-8")
        process = subprocess.Popen([program], env=shown, stdout=output, stderr=subprocess.STDOUT)
        main_window, (x, y, _, _) = pw.wait_until("the main window", lambda: desk.main_window(desktop), 90)
        pw.wait_until("the program playing on the sink", lambda: pw.program_plays_on(pw.SINK), 30)
        pw.wait_until("the effect host", lambda: grid.hosts_of(process.pid), 60)
        tone = os.path.join(scratch, "tone.wav")
        pw.tool("sox", "-n", "-r", "48000", "-c", "2", tone, "synth", "1200", "sine", str(TONE_HZ), "vol", "0.25")
        player = pw.play_into_source(tone)
        pw.tool("pw-metadata", "-n", "settings", "0", "clock.force-quantum", str(quantum))
        time.sleep(3)
        print(f"real-time threads: the program's {realtime_threads(process.pid)}, the host's "
              f"{[realtime_threads(host) for host in grid.hosts_of(process.pid)]}", flush=True)

        titles = [f"{NAME} {kind.upper()}" for kind in kinds]
        idle = [("closed", phase("closed", home, process.pid, desktop.server.pid))]
        for row, title in enumerate(titles):
            editor, _ = open_editor(desktop, main_window, (x, y), row, title)
            time.sleep(2)  # painted, then left alone
            idle.append((f"{title} shown", phase(f"{title} shown", home, process.pid, desktop.server.pid)))
            close_editor(desktop, editor, title)
            time.sleep(2)
        idle.append(("closed again", phase("closed again", home, process.pid, desktop.server.pid)))

        cycles = []
        for row, title in enumerate(titles):
            missed0, began, opening = grid.missed(home, process.pid), time.monotonic(), []
            for _ in range(times):
                editor, took = open_editor(desktop, main_window, (x, y), row, title)
                opening.append(took)
                time.sleep(HELD)
                close_editor(desktop, editor, title)
            elapsed = time.monotonic() - began
            time.sleep(1.2)
            cycles.append((title, grid.missed(home, process.pid) - missed0, elapsed, opening))
            print(f"{title}: opened and closed {times} times in {elapsed:.1f} s, missed "
                  f"{cycles[-1][1]}, open {statistics.median(opening):.2f} s median (load {effects.load()})",
                  flush=True)
        assert process.poll() is None, f"the program ended ({process.returncode})"

        print(f"quantum {quantum}, load {effects.load()} on {os.cpu_count()} cores", flush=True)
        print("phase                 program %  hosts % (main threads)  X server %  missed", flush=True)
        for name, f in idle:
            print(f"{name:<21} {f['program']:9.2f} {f['hosts']:8.2f} ({f[MAIN]:5.2f})  {f['X server']:17.2f}  "
                  f"{f['missed']}", flush=True)
        print("editor       opened and closed  seconds  missed (a 10 s)  open (median, longest)", flush=True)
        for title, missed, elapsed, opening in cycles:
            print(f"{title:<12} {times:>17} {elapsed:8.1f} {missed:>7} ({10 * missed / elapsed:4.1f})  "
                  f"{statistics.median(opening):.2f} s, {max(opening):.2f} s", flush=True)
        kept = False
    except BaseException:
        desk.write_png(os.path.join(scratch, "screen.png"), *desktop.screen())
        print(f"the program's output, log and screen: {scratch}", flush=True)
        raise
    finally:
        pw.tool("pw-metadata", "-n", "settings", "0", "clock.force-quantum", "0", check=False)
        if player:
            player.kill()
            player.wait()
        if process and process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        desktop.close()
        if output:
            output.close()
        if not kept:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 128,
         int(sys.argv[3]) if len(sys.argv) > 3 else 20)
