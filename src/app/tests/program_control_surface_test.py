#!/usr/bin/env python3
"""The control surface's change requests never wait for a question nobody can answer.

The program starts offscreen without a window (--run-in-background). Its simulated microphone
monitors itself directly and plays the monitor mix on its own headphone output, so unmuting the
microphone's channel in the monitor mix would let the user hear it twice: in the window that
change is asked about. Over the control surface, "setInputConfig" mutes and unmutes the channel
in each mix and every request is answered at once; without a window to ask in, the unmute in the
monitor mix is refused (Cancel, the question's default), in the stream mix it is made. A second
start with the question silenced ("Don't ask me again") makes the unmute in the monitor mix."""
import asyncio
import json
import os
import sys
import tempfile

import websockets

import program_errors
from program_pipewire_test import Surface
from program_start_test import environment, start, stop

MONITOR = "com.norvane.mix.local"
STREAM = "com.norvane.mix.stream"
ALL = "com.norvane.mix.all"
REPLY_WITHIN = 10  # seconds: a request answered only after a question would never come back


class Client(Surface):
    async def call(self, method, params=None):
        """The request's result, which must come at once."""
        return await asyncio.wait_for(super().call(method, params), REPLY_WITHIN)

    async def microphone(self):
        """The channel group of the simulated microphone, as "getInputConfigs" describes it."""
        groups = await self.call("getInputConfigs") or []
        found = [g for g in groups if g.get("isCirroMicInput")]
        assert found, groups
        return found[0]

    async def mute(self, identifier, mix, muted):
        result = await self.call("setInputConfig",
                                 {"identifier": identifier, "property": "Mute", "mixerID": mix, "value": muted})
        assert result is None, result


def muted_in(group, mix):
    """The group's mute state in a mix from "getInputConfigs" (the pair's first member)."""
    key = {MONITOR: "localMixer", STREAM: "streamMixer"}[mix]
    return bool(group[key][0])


async def drive(port, silenced):
    async with websockets.connect(f"ws://127.0.0.1:{port}", open_timeout=30) as socket:
        client = Client(socket)
        group = await client.microphone()
        identifier = group["identifier"]
        print("microphone channel:", json.dumps(group)[:400], flush=True)
        # Each mix and both together, muted and unmuted twice: every request is answered.
        for mix in (STREAM, MONITOR, ALL):
            for _ in range(2):
                await client.mute(identifier, mix, True)
                await client.mute(identifier, mix, False)
        group = await client.microphone()
        assert not muted_in(group, STREAM), group
        assert muted_in(group, MONITOR) != silenced, group
        # The service still serves other requests.
        assert await client.call("getSwitchState") == {"value": MONITOR}


def main(program):
    with tempfile.TemporaryDirectory(prefix="tessaro-surface-") as home:
        for silenced in (False, True):
            if silenced:
                # "Don't ask me again", ticked once in the window, stored in the preferences.
                folder = os.path.join(home, "config", "Norvane Systems GmbH")
                os.makedirs(folder, exist_ok=True)
                with open(os.path.join(folder, "Tessaro.conf"), "a", encoding="utf-8") as file:
                    file.write("\n[General]\ndontShowAlertOnLocalMicChannelUnmute=true\n")
            process, port = start(program, environment(home))
            try:
                asyncio.run(drive(port, silenced))
                stop(process)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            print("question silenced:" if silenced else "question not silenced:", "ok", flush=True)
    print("control surface without a window: ok")


if __name__ == "__main__":
    program_errors.run(main, sys.argv[1])
