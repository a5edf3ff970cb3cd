#!/usr/bin/env python3
"""Starts the program offscreen in private XDG folders, waits for its headless line, connects a
websocket client to the control surface and asks it two methods, ends it with SIGTERM and checks
the saved configuration."""
import asyncio
import json
import os
import re
import signal
import subprocess
import sys
import tempfile

import websockets

LINE = re.compile(r"without a window.*listens on ws://127\.0\.0\.1:(\d+)")


def main(program):
    with tempfile.TemporaryDirectory(prefix="tessaro-start-") as home:
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        env.update(
            HOME=home,
            XDG_CONFIG_HOME=os.path.join(home, "config"),
            XDG_DATA_HOME=os.path.join(home, "data"),
            XDG_STATE_HOME=os.path.join(home, "state"),
            XDG_CACHE_HOME=os.path.join(home, "cache"),
            QT_QPA_PLATFORM="offscreen",
        )
        process = subprocess.Popen([program, "--run-in-background"], env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True)
        try:
            port = None
            for line in process.stdout:
                print("program:", line.rstrip(), flush=True)
                match = LINE.search(line)
                if match:
                    port = int(match.group(1))
                    break
            # 1824, or one of the ten after it while another program on this machine holds it
            assert port is not None and 1824 <= port <= 1834, f"headless line missing or other port: {port}"
            print("line seen", flush=True)

            async def connect():
                async with websockets.connect(f"ws://127.0.0.1:{port}", open_timeout=30) as socket:
                    await socket.ping()
                    # The program's own service answers on the server thread and on the GUI thread.
                    await socket.send('{"jsonrpc":"2.0","id":3,"method":"getApplicationInfo"}')
                    answer = await asyncio.wait_for(socket.recv(), 60)
                    assert answer == ('{"id":3,"jsonrpc":"2.0","result":{"appID":"nvts","appName":'
                                      '"Norvane Tessaro","interfaceRevision":"7"}}'), answer
                    await socket.send('{"jsonrpc":"2.0","id":4,"method":"getSwitchState"}')
                    while True:
                        message = json.loads(await asyncio.wait_for(socket.recv(), 60))
                        if message.get("id") == 4:
                            break
                    assert message["result"] == {"value": "com.norvane.mix.local"}, message
                    # The describing reads on the program's own configuration.
                    await socket.send('{"jsonrpc":"2.0","id":5,"method":"getOutputConfig"}')
                    while True:
                        message = json.loads(await asyncio.wait_for(socket.recv(), 60))
                        if message.get("id") == 5:
                            break
                    result = message["result"]
                    assert set(result) == {"localMixer", "streamMixer"}, message
                    assert all(len(pair) == 2 for pair in result.values()), message
                    await socket.send('{"jsonrpc":"2.0","id":6,"method":"getInputConfigs"}')
                    while True:
                        message = json.loads(await asyncio.wait_for(socket.recv(), 60))
                        if message.get("id") == 6:
                            break
                    groups = message["result"] or []
                    assert all(g["localMixer"][1] in range(101) and g["bgColor"].startswith("#") for g in groups), message

            asyncio.run(connect())
            print("connected", flush=True)
            process.send_signal(signal.SIGTERM)
            print("terminated", flush=True)
            code = process.wait(timeout=120)
            assert code == 0, f"exit status {code}"
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

        path = os.path.join(home, "data", "Norvane", "Tessaro", "MixerConfiguration.json")
        with open(path, encoding="utf-8") as file:
            configuration = json.load(file)
        mixes = sorted(output.get("mixerID") for output in configuration["configuration"]["outputs"])
        assert mixes == ["com.norvane.mix.local", "com.norvane.mix.microphoneFX", "com.norvane.mix.stream"], mixes
    print("program start-up: ok")


if __name__ == "__main__":
    main(sys.argv[1])
