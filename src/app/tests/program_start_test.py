#!/usr/bin/env python3
"""Starts the program offscreen in private XDG folders (its runtime folder, where the
single-instance socket lives, included), four times.

First start (no configuration file): waits for the headless line, connects a websocket client to
the control surface and asks it two methods, ends the program with SIGTERM and checks the saved
configuration (three mixes) and the order of the start-up lines in the log. A second client
hangs up without a close frame. Standard output carries only the start-up lines and standard
error nothing of the websocket library; the log has no error line, lies in
$XDG_STATE_HOME/Tessaro/logs and its banner names the program and the system (os-release, kernel);
the program, run from its build tree, wrote no autostart entry.

Second start: the saved file gains the simulated application that plays a 440 Hz tone as an
input; the program's start-up file writes what the simulated outputs play as WAV files, and the
tone must arrive at the monitor mix's output (the microphone's headphone output) and at the
stream mix's output ("Tessaro Stream Out"), but not at the microphone-effects output, which
plays the microphone's 1 kHz syllables (the stream mix plays them too), at their full level: the
microphone's noise reduction keeps them. The start also leaves an automatic backup named after the
time, and its quit while the application is captured logs no error.

Third start: a file of format version 2 is copied to "MixerConfiguration_TS_1.x.json". Fourth
start: an unreadable file is kept aside and the defaults are used without writing the
microphones. Fifth start, with "-default_settings": the user's file stays as it is and the run
saves beside it."""
import array
import asyncio
import glob
import json
import math
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

import websockets

import program_errors

LINE = re.compile(r"without a window.*listens on ws://127\.0\.0\.1:(\d+)")
MIXES = ["com.norvane.mix.local", "com.norvane.mix.microphoneFX", "com.norvane.mix.stream"]
TONE_APP = "com.example.ToneGenerator"
TONE_DB = 20 * math.log10(0.25 / math.sqrt(2))  # the simulated application's 440 Hz at 0.25 peak
# The simulated microphone's 1 kHz syllables peak at 0.25119 under a sine-squared envelope that
# sounds half the time: over any half second the carrier's amplitude averages a quarter of the peak.
VOICE_DB = 20 * math.log10(0.25119 / 4 / math.sqrt(2))
STARTUP_BREADCRUMBS = ["Mixer configuration loaded", "User interface initialized",
                       "NVTSApplicationController::Init - done"]
INIT_STEPS = [
    "SetupInputGroupAvailabilityGetter", "InitializePersistentEngineConfigurationManager", "SetupSentry",
    "SetupConfigurationManager", "SetupIPCServer", "SetupPadlumeCommunicationService",
    "SetupConfigurationObserver", "SetupUSBDeviceObserver", "SetupUSBWriter", "SetupUsageTracking",
    "StartUsageTracking", "LoadMixerConfiguration", "usage report", "Mixer configuration loaded",
    "SetupUSBSettingsReader", "SetupFirmwareUpdateManager", "SetupPowerStateObserver", "SetupNorvaneBazaar",
    "CreateUserInterfaceAndConnectSignals", "User interface initialized", "update settings",
    "show main window", "UpdateSentry", "StartPadlumeCommunication", "StartIpcServer", "UpdateTrayIcon",
    "connect commitDataRequest", "create sample-recorder controller",
]


def runtime_dir(home):
    path = os.path.join(home, "runtime")
    os.makedirs(path, mode=0o700, exist_ok=True)
    os.chmod(path, 0o700)
    return path


def environment(home, capture=None):
    env = dict(os.environ)
    # The simulated devices: no PipeWire daemon is found in the private runtime folder, and none
    # elsewhere (the user's own session is never touched).
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "TESSARO_SIMULATION_CAPTURE_DIR", "PIPEWIRE_RUNTIME_DIR",
                 "PIPEWIRE_REMOTE"):
        env.pop(name, None)
    env.update(
        HOME=home,
        XDG_CONFIG_HOME=os.path.join(home, "config"),
        XDG_DATA_HOME=os.path.join(home, "data"),
        XDG_STATE_HOME=os.path.join(home, "state"),
        XDG_CACHE_HOME=os.path.join(home, "cache"),
        XDG_RUNTIME_DIR=runtime_dir(home),
        QT_QPA_PLATFORM="offscreen",
    )
    if capture:
        env["TESSARO_SIMULATION_CAPTURE_DIR"] = capture
    return env


def start(program, env, arguments=()):
    command = [program, "--run-in-background", *arguments]
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=program_errors.stderr_file(command),
                               text=True)
    port = None
    for line in process.stdout:
        print("program:", line.rstrip(), flush=True)
        match = LINE.search(line)
        if match:
            port = int(match.group(1))
            break
    # 1824, or one of the ten after it while another program on this machine holds it
    assert port is not None and 1824 <= port <= 1834, f"headless line missing or other port: {port}"
    return process, port


def stop(process):
    process.send_signal(signal.SIGTERM)
    code = process.wait(timeout=120)
    assert code == 0, f"exit status {code}"


def read_wav(path):
    with open(path, "rb") as file:
        data = file.read()
    assert data[:4] == b"RIFF" and data[8:16] == b"WAVEfmt ", path
    form, channels, rate = struct.unpack("<HHI", data[20:28])
    assert form == 3, f"{path}: not float"
    samples = array.array("f")
    samples.frombytes(data[44:44 + struct.unpack("<I", data[40:44])[0]])
    return [samples[c::channels] for c in range(channels)], rate


def tone_db(samples, frequency, rate):
    """RMS level in dB of one frequency (Goertzel)."""
    n = len(samples)
    if n == 0:
        return -200.0
    k = 2 * math.cos(2 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + k * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - k * s1 * s2
    amplitude = 2 * math.sqrt(max(power, 0.0)) / n
    return 20 * math.log10(max(amplitude / math.sqrt(2), 1e-12))


def levels(folder, uid, frequency):
    path = os.path.join(folder, uid + ".wav")
    if not os.path.exists(path):
        return None
    channels, rate = read_wav(path)
    if not channels or len(channels[0]) < rate // 2:
        return None
    return [tone_db(channel[-rate // 2:], frequency, rate) for channel in channels]


def log_text(home):
    texts = []
    for path in glob.glob(os.path.join(home, "**", "*.log"), recursive=True):
        with open(path, encoding="utf-8", errors="replace") as file:
            texts.append(file.read())
    return "\n".join(texts)


def os_release_name():
    for path in ("/etc/os-release", "/usr/lib/os-release"):
        if os.path.exists(path):
            script = f'. "{path}"; printf %s "$PRETTY_NAME"'
            return subprocess.run(["sh", "-c", script], capture_output=True, text=True, check=True).stdout
    return ""


def check_banner(home):
    """The log's banner names the program and the system as the desktop does (os-release), with
    the kernel a bug report about audio needs."""
    text = log_text(home)
    values = dict(re.findall(r"^    (APPLICATION|OS VERSION) +(.*)$", text, re.M))
    assert values.get("APPLICATION") == "Tessaro", values
    expected = f"{os_release_name() or 'Linux'}, kernel {os.uname().release}"
    assert values.get("OS VERSION") == expected, (values, expected)


def hang_up(port):
    """A client that completes the handshake and then drops the connection without a close frame."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as client:
        client.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n" % port)
        answer = b""
        while b"\r\n\r\n" not in answer:
            chunk = client.recv(4096)
            assert chunk, answer
            answer += chunk
        assert answer.startswith(b"HTTP/1.1 101"), answer


def check_quiet_output(stdout, stderr, home):
    """Clients that connect, ask and leave write nothing on the standard streams and no error line
    into the log: standard output carries only the start-up lines, read before the first client."""
    assert stdout == "", f"standard output after the start-up lines: {stdout[:2000]!r}"
    library = re.compile(r"^\[[^\]]*\] \[[a-z_]+\] ", re.M)  # the websocket library's own line format
    assert not library.search(stderr), f"library lines on standard error: {stderr[:2000]!r}"
    errors = [line for line in stderr.splitlines() if re.search(r"\berror\b|\bfail", line, re.I)]
    assert not errors, errors
    assert_no_error_lines(home)


def assert_no_error_lines(home):
    """A normal start and quit logs no line at the error level, and the websocket library warns of
    nothing. The test runs offline: the content list's failed download is left out."""
    logged = [line for line in log_text(home).splitlines()
              if (" ERR " in line and "Network request failed" not in line) or ("websocketpp" in line and " WRN " in line)]
    assert not logged, logged


def check_init_lines(home):
    text = log_text(home)
    positions = []
    for step in INIT_STEPS:
        found = text.find("Init: " + step)
        assert found >= 0, f"no line for the step {step}"
        positions.append(found)
    assert positions == sorted(positions), "Init's lines are out of order"
    assert text.find("NVTSApplicationController::Init - done") > positions[-1]
    # Shutdown: the websocket server has stopped before the configuration is saved.
    terminate = text.find("\\ NVTSApplicationController::ApplicationWillTerminate()")
    server_stopped = text.find("/ NWSServer::StartWebSocketServer()", terminate)
    saved = text.find("Saving configuration", terminate)
    leave = text.find("/ NVTSApplicationController::ApplicationWillTerminate()", terminate)
    assert 0 <= terminate < server_stopped < saved < leave, (terminate, server_stopped, saved, leave)
    # The crash reporter holds the start-up breadcrumb three times, in the order of the steps, each
    # at level info with the start thread's id and its own time.
    with open(os.path.join(home, "state", "Tessaro", "crash-reports", "record.json"), encoding="utf-8") as file:
        breadcrumbs = json.load(file)["breadcrumbs"]
    startup = [b for b in breadcrumbs if b["message"] in STARTUP_BREADCRUMBS]
    assert [b["message"] for b in startup] == STARTUP_BREADCRUMBS, breadcrumbs
    assert all(b["level"] == "info" for b in startup), startup
    assert len({b["thread-id"] for b in startup}) == 1, startup
    times = [b["timestamp"] for b in startup]
    assert times == sorted(times) and abs(times[-1] - time.time()) < 600, startup


def main(program):
    with tempfile.TemporaryDirectory(prefix="tessaro-start-") as home:
        process, port = start(program, environment(home))
        try:
            async def connect():
                async with websockets.connect(f"ws://127.0.0.1:{port}", open_timeout=30) as socket:
                    await socket.ping()
                    # The program's own service answers on the server thread and on the GUI thread.
                    # Level and foreground notifications may come between a request and its answer.
                    async def answer_to(request_id):
                        while True:
                            text = await asyncio.wait_for(socket.recv(), 60)
                            if json.loads(text).get("id") == request_id:
                                return text

                    await socket.send('{"jsonrpc":"2.0","id":3,"method":"getApplicationInfo"}')
                    answer = await answer_to(3)
                    assert answer == ('{"id":3,"jsonrpc":"2.0","result":{"appID":"nvts","appName":'
                                      '"Norvane Tessaro","interfaceRevision":"7"}}'), answer
                    await socket.send('{"jsonrpc":"2.0","id":4,"method":"getSwitchState"}')
                    message = json.loads(await answer_to(4))
                    assert message["result"] == {"value": "com.norvane.mix.local"}, message
                    # The describing reads on the program's own configuration.
                    await socket.send('{"jsonrpc":"2.0","id":5,"method":"getOutputConfig"}')
                    message = json.loads(await answer_to(5))
                    result = message["result"]
                    assert set(result) == {"localMixer", "streamMixer"}, message
                    assert all(len(pair) == 2 for pair in result.values()), message
                    await socket.send('{"jsonrpc":"2.0","id":6,"method":"getInputConfigs"}')
                    message = json.loads(await answer_to(6))
                    groups = message["result"] or []
                    assert all(g["localMixer"][1] in range(101) and g["bgColor"].startswith("#") for g in groups), message

            asyncio.run(connect())
            hang_up(port)
            print("connected", flush=True)
            stop(process)
            check_quiet_output(process.stdout.read(), program_errors.last_text(), home)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        check_init_lines(home)
        # The log files are in the state folder under the application's name, wherever the program lies.
        folders = glob.glob(os.path.join(home, "state", "*", "logs"))
        assert folders == [os.path.join(home, "state", "Tessaro", "logs")], folders
        assert glob.glob(os.path.join(folders[0], "Tessaro*.log")), os.listdir(folders[0])
        check_banner(home)
        # Run from its build tree, the program never adds itself to the user's login unasked.
        autostart = os.path.join(home, "config", "autostart")
        assert not os.path.exists(autostart) or not os.listdir(autostart), os.listdir(autostart)

        path = os.path.join(home, "data", "Norvane", "Tessaro", "MixerConfiguration.json")
        with open(path, encoding="utf-8") as file:
            configuration = json.load(file)
        outputs = configuration["configuration"]["outputs"]
        assert sorted(output.get("mixerID") for output in outputs) == MIXES, outputs
        inputs = configuration["configuration"]["inputs"]
        print("first start: ok;", len(inputs), "inputs", flush=True)

        # The simulated application becomes a channel of every mix.
        inputs.append({"identifier": TONE_APP, "name": "Tone Generator", "nodeType": 3, "mutedMixerIDs": [],
                       "volumes": {mix: 1.0 for mix in MIXES}})
        with open(path, "w", encoding="utf-8") as file:
            json.dump(configuration, file)

        capture = os.path.join(home, "capture")
        os.makedirs(capture)
        process, port = start(program, environment(home, capture))
        monitor = next(o["identifier"] for o in outputs if o["mixerID"] == "com.norvane.mix.local")
        stream = next(o["identifier"] for o in outputs if o["mixerID"] == "com.norvane.mix.stream")
        effects = next(o["identifier"] for o in outputs if o["mixerID"] == "com.norvane.mix.microphoneFX")
        try:
            heard, voice = {}, {}
            deadline = time.monotonic() + 60
            # The noise reduction takes a moment to learn the silence between the syllables.
            while time.monotonic() < deadline:
                heard = {uid: levels(capture, uid, 440) for uid in (monitor, stream, effects)}
                voice = {uid: levels(capture, uid, 1000) for uid in (effects, stream)}
                if all(heard[uid] and min(heard[uid]) > TONE_DB - 1.0 for uid in (monitor, stream)) and all(
                        voice[uid] and all(abs(level - VOICE_DB) < 1.5 for level in voice[uid]) for uid in voice):
                    break
                time.sleep(0.5)
            print("440 Hz (dB):", heard, "expected", round(TONE_DB, 2), flush=True)
            print("1 kHz (dB):", voice, "expected", round(VOICE_DB, 2), flush=True)
            for uid in (monitor, stream):
                assert heard[uid], f"nothing recorded on {uid}"
                for level in heard[uid]:
                    assert abs(level - TONE_DB) < 1.0, f"{uid}: 440 Hz at {level:.2f} dB"
            # The microphone-effects mix plays the microphone (1 kHz) without the application.
            assert heard[effects] and max(heard[effects]) < -60, f"application in the effects mix: {heard[effects]}"
            for uid in voice:
                assert voice[uid] and all(abs(level - VOICE_DB) < 1.5 for level in voice[uid]), \
                    f"{uid}: microphone at {voice[uid]}"
            stop(process)
            assert_no_error_lines(home)  # a quit while an application is captured included
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

        backups = glob.glob(os.path.join(home, "data", "**", "Automatic Backup *.tessaro"), recursive=True)
        assert len(backups) == 1, backups
        assert re.fullmatch(r"Automatic Backup \d\d\.\d\d\.\d{4} \d\d-\d\d\.tessaro", os.path.basename(backups[0]))
        with open(path, encoding="utf-8") as file:
            saved = json.load(file)
        assert any(i.get("identifier") == TONE_APP for i in saved["configuration"]["inputs"])
        print("second start: ok", flush=True)

        # A file of the older format version 2 is copied aside before it is used.
        saved["version"] = 2
        with open(path, "w", encoding="utf-8") as file:
            json.dump(saved, file)
        run_briefly(program, home)
        copies = glob.glob(os.path.join(home, "data", "**", "MixerConfiguration_TS_1.x.json"), recursive=True)
        assert len(copies) == 1, copies
        with open(copies[0], encoding="utf-8") as file:
            assert json.load(file)["version"] == 2
        print("older format: ok", flush=True)

        # An unreadable file is kept aside; the defaults are used without touching the microphones.
        with open(path, "w", encoding="utf-8") as file:
            file.write("{ not json")
        for log in glob.glob(os.path.join(home, "state", "**", "*.log"), recursive=True):
            os.remove(log)
        run_briefly(program, home)
        kept = glob.glob(path + ".unreadable*")
        assert len(kept) == 1, kept
        with open(kept[0], encoding="utf-8") as file:
            assert file.read() == "{ not json"
        assert "microphone settings left as they are" in log_text(home)
        with open(path, encoding="utf-8") as file:
            outputs = json.load(file)["configuration"]["outputs"]
        assert sorted(output.get("mixerID") for output in outputs) == MIXES, outputs
        print("unreadable file: ok", flush=True)

        # A start with the default settings neither reads nor saves over the user's file: its
        # saves (at quit at the latest) go beside it.
        with open(path, encoding="utf-8") as file:
            configuration = json.load(file)
        configuration["configuration"]["inputs"].append(
            {"identifier": TONE_APP, "name": "Tone Generator", "nodeType": 3, "mutedMixerIDs": [],
             "volumes": {mix: 0.5 for mix in MIXES}})
        with open(path, "w", encoding="utf-8") as file:
            json.dump(configuration, file)
        with open(path, "rb") as file:
            mine = file.read()
        run_briefly(program, home, ["-default_settings"])
        with open(path, "rb") as file:
            assert file.read() == mine, "the user's configuration was saved over"
        beside = os.path.join(os.path.dirname(path), "MixerConfiguration-default_settings.json")
        with open(beside, encoding="utf-8") as file:
            defaults = json.load(file)
        assert not any(i.get("identifier") == TONE_APP for i in defaults["configuration"]["inputs"]), defaults
        assert "started with the default settings" in log_text(home)
    print("program start-up: ok")


def run_briefly(program, home, arguments=()):
    process, _ = start(program, environment(home), arguments)
    try:
        stop(process)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


if __name__ == "__main__":
    program_errors.run(main, sys.argv[1])
