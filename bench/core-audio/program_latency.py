#!/usr/bin/env python3
"""The whole program's latency by click train, in a private session: a click every 0.5 s played
into the session's source (the microphone of a first start, a channel of every mix), recorded at
once from that source (left) and from the monitor mix's sink or "Tessaro Stream" (right); the
delay of each click in milliseconds, for each graph quantum named (forced for the run).

    scripts/pipewire-session.sh run build/pw-bench python3 bench/core-audio/program_latency.py \
        build/src/app/Tessaro 1024 256
"""
import os, re, signal, subprocess, sys, tempfile, time, struct

HEADLESS = re.compile(r"without a window.*listens on ws://127\.0\.0\.1:(\d+)")


def tool(*argv):
    return subprocess.run(argv, capture_output=True, text=True, timeout=30).stdout


def wait_port(port):
    for _ in range(100):
        if port in tool("pw-link", "-o") + tool("pw-link", "-i"):
            return True
        time.sleep(0.1)
    return False


def measure(home, target_port, name, seconds=8):
    wav = f"{home}/{name}.wav"
    rec = subprocess.Popen(["pw-record", "-P", f'{{ node.name = "{name}" node.autoconnect = false }}',
                            "--rate", "48000", "--channels", "2", "--format", "f32", wav])
    assert wait_port(f"{name}:input_FR")
    tool("pw-link", "tessaro_test_source:capture_FL", f"{name}:input_FL")
    tool("pw-link", target_port, f"{name}:input_FR")
    time.sleep(seconds)
    rec.send_signal(signal.SIGINT)
    rec.wait()
    raw = subprocess.run(["sox", wav, "-t", "f32", "-"], capture_output=True).stdout
    n = len(raw) // 8
    data = struct.unpack(f"<{2*n}f", raw[:8 * n])
    left, right = data[0::2], data[1::2]
    # a click: the first sample above the threshold after 0.2 s of quiet
    def onsets(x):
        out, last = [], -10**9
        for i, v in enumerate(x):
            if abs(v) > 0.05 and i - last > 9600:
                out.append(i)
                last = i
            elif abs(v) > 0.05:
                last = i
        return out
    a, b = onsets(left), onsets(right)
    delays = []
    for t in a:
        later = [u - t for u in b if 0 <= u - t < 24000]
        if later:
            delays.append(later[0])
    return delays


def main(program):
    with tempfile.TemporaryDirectory(prefix="tessaro-lat-") as home:
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/config", XDG_DATA_HOME=f"{home}/data",
                   XDG_STATE_HOME=f"{home}/state", XDG_CACHE_HOME=f"{home}/cache", QT_QPA_PLATFORM="offscreen")
        p = subprocess.Popen([program, "--run-in-background"], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
        for line in p.stdout:
            if HEADLESS.search(line):
                break
        time.sleep(3)
        clicks = f"{home}/clicks.wav"
        # a 1 ms click every 0.5 s for 30 s
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", clicks, "synth", "0.001", "square", "1000",
                        "pad", "0", "0.499", "repeat", "59"], check=True)
        player = subprocess.Popen(["pw-play", "-P", '{ node.name = "lat_player" node.autoconnect = false }', clicks])
        assert wait_port("lat_player:output_FL")
        tool("pw-link", "lat_player:output_FL", "tessaro_test_source:input_FL")
        tool("pw-link", "lat_player:output_FR", "tessaro_test_source:input_FR")
        try:
            for q in sys.argv[2:] or ["0"]:
                tool("pw-metadata", "-n", "settings", "0", "clock.force-quantum", q)
                time.sleep(1)
                d1 = measure(home, "tessaro_test_sink:monitor_FL", f"rec_sink_{q}")
                d2 = measure(home, "NorvaneTessaroStreamIn:capture_FL", f"rec_stream_{q}")
                print(f"quantum {q}: mic->sink ms {[round(d/48, 1) for d in d1]}", flush=True)
                print(f"quantum {q}: mic->stream ms {[round(d/48, 1) for d in d2]}", flush=True)
        finally:
            tool("pw-metadata", "-n", "settings", "0", "clock.force-quantum", "0")
            player.send_signal(signal.SIGINT)
            player.wait()
            p.send_signal(signal.SIGTERM)
            p.wait(timeout=60)


if __name__ == "__main__":
    main(sys.argv[1])
