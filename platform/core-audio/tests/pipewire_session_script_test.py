#!/usr/bin/env python3
"""scripts/pipewire-session.sh stop ends only its own session's daemons. A pid file can outlive
its daemon (the session killed with its daemons, a daemon that crashed) until the kernel gives
the number to another process: that process, a program under test in another session say, must
not be ended. Decoys stand in for the daemons (copies of sleep under the daemons' names), so no
PipeWire runs here."""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def decoy(folder, name, runtime):
    """A process named like a daemon, with the given runtime folder in its environment."""
    program = os.path.join(folder, "bin", name)
    os.makedirs(os.path.dirname(program), exist_ok=True)
    if not os.path.exists(program):
        shutil.copy(shutil.which("sleep"), program)
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    return subprocess.Popen([program, "60"], env=env)


def main(script):
    with tempfile.TemporaryDirectory(prefix="tessaro-session-script-") as folder:
        session = os.path.join(folder, "session")
        os.makedirs(session)
        own_runtime = os.path.join(session, "run")
        # pid file -> (the process now holding that number, whether stop must end it)
        cases = {
            "pipewire": (decoy(folder, "Tessaro", own_runtime), False),  # the number went to another program
            "wireplumber": (decoy(folder, "wireplumber", os.path.join(folder, "other", "run")), False),  # another session's
            "dbus": (decoy(folder, "dbus-daemon", own_runtime), True),  # this session's own
        }
        try:
            for name, (process, _) in cases.items():
                with open(os.path.join(session, name + ".pid"), "w") as file:
                    file.write(f"{process.pid}\n")
            subprocess.run(["bash", script, "stop", session], check=True, timeout=30)
            time.sleep(0.2)
            for name, (process, ended) in cases.items():
                assert (process.poll() is not None) == ended, (name, process.poll())
                assert not os.path.exists(os.path.join(session, name + ".pid")), name
        finally:
            for process, _ in cases.values():
                if process.poll() is None:
                    process.kill()
                process.wait()
    print("stop ends its own daemons only: ok")


if __name__ == "__main__":
    main(sys.argv[1])
