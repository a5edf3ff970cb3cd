#!/usr/bin/env python3
"""What the whole program costs on a PipeWire desktop beside the daemon, in the same run, from
/proc: the program's and the pipewire daemon's CPU share of one core, how often the program's
threads wake (context switches per second: the busiest thread and all together), and which of
its threads run real-time (SCHED_FIFO or SCHED_RR).

Two phases of 10 s each after the program has settled: idle (first start: the session's default
source in a channel, the monitor mix on the default sink, nothing playing), then busy (a tone
played into the source and a program recording "Tessaro Stream").

Run inside a private session, with the built program:
    scripts/pipewire-session.sh run build/pw-bench python3 bench/core-audio/program_cost.py build/src/app/Tessaro
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

HEADLESS = re.compile(r"without a window.*listens on ws://127\.0\.0\.1:(\d+)")
TICKS = os.sysconf("SC_CLK_TCK")
POLICIES = {0: "other", 1: "fifo", 2: "rr", 3: "batch", 5: "idle"}


def stat_fields(path):
    with open(path) as f:
        text = f.read()
    return text[text.rindex(")") + 2:].split()  # field 3 onwards


def cpu_ticks(pid):
    fields = stat_fields(f"/proc/{pid}/stat")
    return int(fields[11]) + int(fields[12])  # utime, stime


def threads(pid):
    """{tid: (name, switches, policy)}"""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            switches = 0
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split(":")[1])
            policy = int(stat_fields(f"/proc/{pid}/task/{tid}/stat")[38])  # field 41
            out[tid] = (name + (" (main)" if tid == str(pid) else ""), switches, policy)
        except (FileNotFoundError, ProcessLookupError, IndexError):
            pass
    return out


def session_daemon():
    runtime = os.environ.get("PIPEWIRE_RUNTIME_DIR") or os.environ.get("XDG_RUNTIME_DIR")
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() != "pipewire":
                    continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = f.read().split(b"\0")
            if f"XDG_RUNTIME_DIR={runtime}".encode() in env:
                return int(pid)
        except (FileNotFoundError, PermissionError):
            pass
    return None


def measure(program, daemon, seconds=10.0):
    own0, daemon0, threads0 = cpu_ticks(program), cpu_ticks(daemon), threads(program)
    start = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    own1, daemon1, threads1 = cpu_ticks(program), cpu_ticks(daemon), threads(program)
    rates = {tid: (name, (n - threads0.get(tid, (name, 0, p))[1]) / elapsed, p)
             for tid, (name, n, p) in threads1.items()}
    busiest = max(rates.values(), key=lambda r: r[1])
    return {
        "program_cpu_pct": 100.0 * (own1 - own0) / TICKS / elapsed,
        "daemon_cpu_pct": 100.0 * (daemon1 - daemon0) / TICKS / elapsed,
        "all_wakeups_per_s": sum(r[1] for r in rates.values()),
        "busiest_thread": f"{busiest[0]} {busiest[1]:.1f}/s",
        "threads": len(rates),
        "realtime_threads": sorted(f"{r[0]}:{POLICIES.get(r[2], r[2])}" for r in rates.values() if r[2] in (1, 2)),
        "waking_threads": sorted(f"{r[0]} {r[1]:.0f}/s" for r in rates.values() if r[1] >= 1.0),
    }


def main(program_path):
    daemon = session_daemon()
    assert daemon, "no pipewire daemon of this session: run inside scripts/pipewire-session.sh"
    with tempfile.TemporaryDirectory(prefix="tessaro-cost-") as home:
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/config", XDG_DATA_HOME=f"{home}/data",
                   XDG_STATE_HOME=f"{home}/state", XDG_CACHE_HOME=f"{home}/cache", QT_QPA_PLATFORM="offscreen")
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        program = subprocess.Popen([program_path, "--run-in-background"], env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True)
        helpers = []
        try:
            for line in program.stdout:
                if HEADLESS.search(line):
                    break
            time.sleep(5)
            print("idle:", measure(program.pid, daemon), flush=True)
            tone = f"{home}/tone.wav"
            subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", tone, "synth", "30", "sine", "600", "vol", "0.25"],
                           check=True)
            helpers.append(subprocess.Popen(["pw-play", "--target", "tessaro_test_source", tone]))
            helpers.append(subprocess.Popen(["pw-record", "--target", "NorvaneTessaroStreamIn", "/dev/null"]))
            time.sleep(3)
            print("busy:", measure(program.pid, daemon), flush=True)
        finally:
            for helper in helpers:
                helper.send_signal(signal.SIGINT)
                helper.wait(timeout=30)
            program.send_signal(signal.SIGTERM)
            program.wait(timeout=120)


if __name__ == "__main__":
    main(sys.argv[1])
