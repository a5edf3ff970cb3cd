#!/usr/bin/env python3
"""Quitting the program while an effect's render never returns, in the private PipeWire session of
its CTest fixture (the test refuses to run without it).

The plug-in folder holds the tests' LV2 effect "Hang On Demand" (tests/lv2-hang), whose run()
stops returning once the file that TESSARO_TEST_LV2_HANG_FILE names exists (and says so by a file
beside it). A first start puts the
session's source in a channel and is quit by SIGTERM as usual: its whole orderly shutdown runs.
The saved configuration then gets the effect in that channel's chain, in the monitor and stream
mixes. In the next two starts each instance of the effect starts a child in a session of its own
(setsid, as a plug-in's helper may) once it plays: none of them outlives the program, quit by
SIGTERM once its scan has ended, or killed (SIGKILL). Each of the starts after those plays, the
channel's volume is changed through the control surface (whose own save waits a second), the file
is made and the effect's render hangs, and the program is asked to quit:
- by SIGTERM, once the effect guard has found the render hung (and said so);
- by its quit request, as soon as a render is stuck (before the guard can have found it): the "Quit Tessaro" item of its
  tray menu, clicked as a desktop's panel does it (the menu exported on the session bus; the
  program on a private X server); the user had ticked "Don't ask me again" in the quit question
  before, so it is answered yes.
Each quit must end the program, with exit status 0, within a bound generous for a busy machine (a
quit that waits for the stuck render never ends); the configuration is saved with the new volume
and the effect still in its chain, and the guard's list marks the effect as hung, so that the
next start bypasses it.
Two more starts hold the GUI thread on a stuck render, where a quit signal (which reaches the
quit through the event loop) is carried out all the same, with status 0:
- the effect in the stream mix's chain alone and the file made before the start, "Tessaro Stream"
  recorded from the moment it is published: the effect's first render is stuck, on the hosted
  driver's IO thread if its host was ready before the start published the virtual devices (the
  start then waits for it), or else on PipeWire's thread of the recorder's link (an unrecorded
  stream mix rests); once the guard has found the render hung, SIGTERM;
- a render stuck, then the desktop's default sink moved to a new sink, which makes the program
  move the monitor mix (and wait for the stuck render), then SIGTERM.

Usage: program_quit_test.py <Tessaro> <folder of the test LV2 bundles>"""
import asyncio
import configparser
import contextlib
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import dbus
import dbusmock
import websockets

import display_server
import program_errors
import program_pipewire_test as pw

HANG_NAME = "Hang On Demand"
FOUND = re.compile(r'did find plugin "' + HANG_NAME + r'" \((/audiounit/aufx/[^)]*)\)')
HUNG = re.compile(r'the effect "Tessaro Tests: ' + HANG_NAME + r'" \(([^)]*)\) has not returned from its render')
STREAM_MIX = "com.norvane.mix.stream"
STREAM_NODE = "NorvaneTessaroStreamIn"  # "Tessaro Stream"
QUIT_BOUND = 60.0  # seconds; the program's own promise is 2 s, a hung quit never ends
SCAN_ENDED = "the plug-in scan has ended: 2 plug-ins, the list complete"
ORDERLY_END = "/ NVTSApplicationController::ApplicationWillTerminate()"
WATCHER, WATCHER_PATH = "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher"


def log_text(home):
    texts = []
    logs = os.path.join(home, "state", "Tessaro", "logs")
    for name in sorted(os.listdir(logs)) if os.path.isdir(logs) else []:
        with open(os.path.join(logs, name), encoding="utf-8", errors="replace") as file:
            texts.append(file.read())
    return "\n".join(texts)


def bypassed_list(home):
    path = os.path.join(home, "state", "Tessaro", "effects", "bypassed-effects")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as file:
        return [line.split("\t") for line in file.read().splitlines() if line]


def channel_group(configuration):
    return next(i for i in configuration["configuration"]["inputs"] if pw.SOURCE in json.dumps(i))


def set_volume(port, identifier, volume):
    async def run():
        async with websockets.connect(f"ws://127.0.0.1:{port}", open_timeout=30) as socket:
            surface = pw.Surface(socket)
            await surface.call("setInputConfig", {"identifier": identifier, "property": "Volume",
                                                  "mixerID": STREAM_MIX, "value": volume})
            group = next(g for g in await surface.call("getInputConfigs") if g["identifier"] == identifier)
            assert group["streamMixer"][1] == volume, group

    asyncio.run(run())


def wait_for_exit(process, what):
    began = time.monotonic()
    try:
        code = process.wait(timeout=QUIT_BOUND)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"{what}: the program still runs {QUIT_BOUND:.0f} s after it was asked to quit")
    print(f"{what}: the program left after {time.monotonic() - began:.2f} s with status {code}", flush=True)
    assert code == 0, f"{what}: exit status {code}"


def quit_by_signal(process):
    process.send_signal(signal.SIGTERM)


class Desktop:
    """A private X server and a panel's tray host on the session's bus: the program shows its tray
    icon there, with the menu exported on the bus (as a desktop's panel gets it). Ends what it
    started."""

    def __init__(self):
        self.server, self.display = display_server.start(1024, 768)
        self.watcher = None
        try:
            self.watcher = dbusmock.DBusTestCase.spawn_server(WATCHER, WATCHER_PATH, WATCHER, stdout=subprocess.DEVNULL)
            mock = dbus.Interface(self.bus().get_object(WATCHER, WATCHER_PATH), dbusmock.MOCK_IFACE)
            mock.AddMethod("", "RegisterStatusNotifierItem", "s", "", "")
            mock.AddMethod("", "RegisterStatusNotifierHost", "s", "", "")
            mock.AddProperties("", {"IsStatusNotifierHostRegistered": True, "ProtocolVersion": dbus.Int32(0),
                                    "RegisteredStatusNotifierItems": dbus.Array([], signature="s")})
        except BaseException:
            self.close()
            raise

    @staticmethod
    def bus():
        return dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])

    def environment(self, env):
        env = dict(env, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def tray_item(self):
        """The bus name under which the program registered its tray icon, or None."""
        mock = dbus.Interface(self.bus().get_object(WATCHER, WATCHER_PATH), dbusmock.MOCK_IFACE)
        names = [str(args[0]) for _, method, args in mock.GetCalls() if method == "RegisterStatusNotifierItem"]
        return names[-1] if names else None

    def click_tray_menu_item(self, label):
        """Opens the tray icon's menu and clicks the item, as the panel does it for the user."""
        bus = self.bus()
        item = bus.get_object(self.tray_item(), "/StatusNotifierItem")
        path = dbus.Interface(item, dbus.PROPERTIES_IFACE).Get("org.kde.StatusNotifierItem", "Menu")
        menu = dbus.Interface(bus.get_object(self.tray_item(), path), "com.canonical.dbusmenu")
        menu.AboutToShow(0)
        _, layout = menu.GetLayout(0, -1, [])
        found = []

        def walk(node):
            identifier, properties, children = node
            if str(properties.get("label", "")).replace("_", "") == label:
                found.append(int(identifier))
            for child in children:
                walk(child)

        walk(layout)
        assert found, f"no item {label!r} in the tray menu"
        menu.Event(found[0], "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))

    def close(self):
        display_server.end(self.watcher, self.server)


def listening_port(pid):
    """The loopback TCP port the process listens on (the control surface's)."""
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    with open("/proc/net/tcp", encoding="ascii") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            address, state, inode = fields[1], fields[3], fields[9]
            if state == "0A" and inode in inodes and address.startswith("0100007F:"):
                return int(address.split(":")[1], 16)
    return None


def start_with_tray(desktop):
    def start(program, env):
        env = desktop.environment(env)
        command = [program, "--run-in-background"]
        process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                   stderr=program_errors.stderr_file(command), text=True)
        for line in process.stdout:
            print("program:", line.rstrip(), flush=True)
            if "publishes its virtual devices on PipeWire" in line:
                break
        port = pw.wait_until("the control surface listening", lambda: listening_port(process.pid), 60)
        pw.wait_until("the tray icon registered", desktop.tray_item, 60)
        return process, port

    return start


def allow_quit_without_asking(home):
    """What "Don't ask me again" ticked in the quit question stores."""
    folder = os.path.join(home, "config", "Norvane Systems GmbH")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "Tessaro.conf")
    settings = configparser.RawConfigParser(strict=False)
    settings.optionxform = str
    settings.read(path)
    if not settings.has_section("General"):
        settings.add_section("General")
    settings.set("General", "msg_box_quit_dont_show_again", "true")
    with open(path, "w", encoding="utf-8") as file:
        settings.write(file, space_around_delimiters=False)


def end_hung_start(process, hang):
    """The effect renders again next time; the program, if it still runs, is killed."""
    for path in (hang, hang + ".entered"):
        if os.path.exists(path):
            os.remove(path)
    if process and process.poll() is None:
        process.kill()
        process.wait()


def hung_start(program, env, home, volume, start, ask_to_quit, what, found_hung_first):
    """A start whose effect hangs once it plays, and a volume change, then the quit: once the
    guard has found the render hung, or at once (before it can have); the saved configuration and
    the guard's mark are judged."""
    hang = env["TESSARO_TEST_LV2_HANG_FILE"]
    marks = os.path.join(home, "state", "Tessaro", "effects", "bypassed-effects")
    if os.path.exists(marks):  # an earlier start's mark: the effect renders again
        os.remove(marks)
    earlier = len(HUNG.findall(log_text(home)))
    process, port = start(program, env)
    try:
        pw.wait_until("the program playing on the default sink", lambda: pw.program_plays_on(pw.SINK))
        identifier = channel_group(read_configuration(home))["identifier"]
        set_volume(port, identifier, volume)
        open(hang, "w").close()
        pw.wait_until("a render stuck in the effect", lambda: os.path.exists(hang + ".entered"), 60)
        if found_hung_first:
            pw.wait_until("the effect found hung", lambda: len(HUNG.findall(log_text(home))) > earlier, 60)
        ask_to_quit(process)
        wait_for_exit(process, what)
    finally:
        end_hung_start(process, hang)
    group = channel_group(read_configuration(home))
    assert abs(group["volumes"][STREAM_MIX] - volume / 100) < 1e-6, (what, group["volumes"])
    assert [f["pluginDisplayName"] for f in group.get("filterConfigurations", [])] == [HANG_NAME], (what, group)
    assert len(HUNG.findall(log_text(home))) == earlier + 1, f"{what}: the guard did not find the render hung"
    key = HUNG.findall(log_text(home))[-1]
    marked = [entry for entry in bypassed_list(home) if entry[2] == key]
    assert marked and marked[0][0] == "hang", (what, bypassed_list(home))


def set_effect_mixes(home, mixes):
    configuration = read_configuration(home)
    channel_group(configuration)["filterConfigurations"][0]["activeMixerIDs"] = mixes
    with open(pw.configuration_file(home), "w", encoding="utf-8") as file:
        json.dump(configuration, file)


@contextlib.contextmanager
def recording(node, name):
    """A recorder linked to the node's capture ports (once they exist) for the time of a with block."""
    recorder = pw.unlinked_recorder(name, os.devnull)
    try:
        pw.link_ports(node, "capture_", name, "input_")
        yield
    finally:
        recorder.kill()
        recorder.wait()


def held_quits(program, env):
    """A quit signal while the GUI thread waits for a render stuck in an effect: during the start,
    and after the monitor mix was moved to a new default sink."""
    hang = env["TESSARO_TEST_LV2_HANG_FILE"]
    home = env["HOME"]
    marks = os.path.join(home, "state", "Tessaro", "effects", "bypassed-effects")

    def start_held(program, env):
        """The program started with every render of the effect stuck from its first; the start may
        wait for one, so its lines are not waited for."""
        command = [program, "--run-in-background"]
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                   stderr=program_errors.stderr_file(command))
        return process, None

    def run(mixes, start, held, what):
        if os.path.exists(marks):
            os.remove(marks)
        set_effect_mixes(home, mixes)
        earlier = len(HUNG.findall(log_text(home)))
        process = None
        try:
            process, _ = start(program, env)
            held(earlier)
            quit_by_signal(process)
            wait_for_exit(process, what)
        finally:
            end_hung_start(process, hang)

    def stuck_from_the_start(earlier):
        with recording(STREAM_NODE, "tessaro_test_stream_recorder"):
            pw.wait_until("a render stuck from its first", lambda: os.path.exists(hang + ".entered"), 60)
            pw.wait_until("the effect found hung", lambda: len(HUNG.findall(log_text(home))) > earlier, 60)

    def default_sink_moved(_earlier):
        pw.wait_until("the program playing on the default sink", lambda: pw.program_plays_on(pw.SINK))
        open(hang, "w").close()
        pw.wait_until("a render stuck in the effect", lambda: os.path.exists(hang + ".entered"), 60)
        pw.tool("pw-cli", "create-node", "adapter",
                f'{{ factory.name = support.null-audio-sink node.name = "{pw.OTHER_SINK}" node.description = '
                f'"Tessaro Test Sink Two" media.class = Audio/Sink object.linger = true audio.position = [ FL FR ] '
                f'session.suspend-timeout-seconds = 0 }}')
        pw.tool("pw-metadata", "-n", "default", "0", "default.configured.audio.sink",
                f'{{ "name": "{pw.OTHER_SINK}" }}', "Spa:String:JSON")
        time.sleep(2)  # the program moves the monitor mix meanwhile, and waits for the stuck render

    try:
        open(hang, "w").close()
        run([STREAM_MIX], start_held, stuck_from_the_start, "stuck from the first run, SIGTERM during the start")
        run([pw.MONITOR_MIX, STREAM_MIX], pw.start, default_sink_moved, "render stuck, the default sink moved, SIGTERM")
    finally:
        pw.tool("pw-metadata", "-n", "default", "0", "default.configured.audio.sink", f'{{ "name": "{pw.SINK}" }}',
                "Spa:String:JSON", check=False)


def detached_left(hang):
    """The children the effect started in sessions of their own (by the pids it wrote) that still run."""
    try:
        with open(hang + ".detached", encoding="ascii") as file:
            started = [int(line) for line in file if line.strip()]
    except FileNotFoundError:
        return []
    left = []
    for pid in started:
        try:
            with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as file:
                stat = file.read()
        except OSError:
            continue
        if stat[stat.index("(") + 1:stat.rindex(")")] == "hang-detached" and stat[stat.rindex(")") + 2] != "Z":
            left.append(pid)
    return left


def detached_start(program, env, hang, end, what):
    """A start whose effect starts its children, ended by end(process); none of them is left."""
    if os.path.exists(hang + ".detached"):
        os.remove(hang + ".detached")
    process, _ = pw.start(program, env)
    try:
        started = pw.wait_until(f"{what}: the effect's children started", lambda: detached_left(hang), 60)
        end(process)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    try:
        pw.wait_until(f"{what}: the effect's children ended", lambda: not detached_left(hang), 10)
    except AssertionError:
        raise AssertionError(f"{what}: the effect's children {detached_left(hang)} (of {started}) outlived the program")
    print(f"{what}: the effect's children {started} ended with the program", flush=True)


def read_configuration(home):
    with open(pw.configuration_file(home), encoding="utf-8") as file:
        return json.load(file)


def main(program, plugins):
    assert os.environ.get("TESSARO_PIPEWIRE_SESSION"), "runs only inside the private session of its CTest fixture"
    with tempfile.TemporaryDirectory(prefix="tessaro-quit-") as home:
        env = pw.environment(home)
        hang = os.path.join(home, "hang-now")
        env.update(LV2_PATH=plugins, VST3_PATH=os.path.join(home, "none"), TESSARO_TEST_LV2_HANG_FILE=hang)

        # A first start, quit in order: the channel of the session's source, the plug-ins found.
        process, _ = pw.start(program, env)
        try:
            pw.wait_until("the program recording the default source", lambda: pw.program_records(pw.SOURCE))
            pw.wait_until("the plug-ins found", lambda: FOUND.search(log_text(home)))
            quit_by_signal(process)
            wait_for_exit(process, "first start, SIGTERM")
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        assert ORDERLY_END in log_text(home), "the first quit did not run its orderly shutdown"
        plugin = FOUND.search(log_text(home)).group(1)
        configuration = read_configuration(home)
        group = channel_group(configuration)
        group["filterConfigurations"] = [{
            "filterConfigID": "hanging-effect", "pluginID": plugin, "pluginOriginalName": HANG_NAME,
            "pluginDisplayName": HANG_NAME, "pluginCategory": "Amplifier", "pluginVendor": "Tessaro Tests",
            "pluginURL": "", "activeMixerIDs": [pw.MONITOR_MIX, STREAM_MIX]}]
        # A new microphone's channel starts muted in the monitor mix, which then renders nothing of it.
        for muted in [group] + group.get("inputs", []):
            muted["mutedMixerIDs"] = []
        with open(pw.configuration_file(home), "w", encoding="utf-8") as file:
            json.dump(configuration, file)
        # A start whose plug-in scan ends: the next ones find the plug-in listed in a complete list.
        scans = log_text(home).count(SCAN_ENDED)
        open(hang + ".detach", "w").close()

        def quit_once_scanned(process):
            pw.wait_until("the plug-in scan ended", lambda: log_text(home).count(SCAN_ENDED) > scans, 60)
            quit_by_signal(process)
            wait_for_exit(process, "a start with the effect, SIGTERM")

        def killed(process):
            process.kill()
            process.wait()

        detached_start(program, env, hang, quit_once_scanned, "a start with the effect, SIGTERM")
        detached_start(program, env, hang, killed, "a start with the effect, SIGKILL")
        os.remove(hang + ".detach")

        hung_start(program, env, home, 77, pw.start, quit_by_signal, "render stuck, SIGTERM", True)
        allow_quit_without_asking(home)
        desktop = Desktop()
        try:
            hung_start(program, env, home, 66, start_with_tray(desktop),
                       lambda _process: desktop.click_tray_menu_item("Quit Tessaro"),
                       "render just stuck, the tray's quit", False)
        finally:
            desktop.close()
        held_quits(program, env)

    print("quit with a hung effect: ok")


if __name__ == "__main__":
    program_errors.run(main, *sys.argv[1:3])
