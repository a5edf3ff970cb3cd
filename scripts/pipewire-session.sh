#!/usr/bin/env bash
# A private PipeWire session for tests: its own session bus, pipewire and wireplumber, all in one
# folder, with two virtual devices made of null audio nodes. Never touches the user's session.
#
#   scripts/pipewire-session.sh start FOLDER    starts it; FOLDER/env holds the variables a client needs
#   scripts/pipewire-session.sh stop FOLDER     stops everything it started (also after a failed start)
#   scripts/pipewire-session.sh run FOLDER CMD  starts it, runs CMD inside it, stops it whatever CMD does
#   scripts/pipewire-session.sh restart FOLDER [wireplumber] [--down S] [--manager-after S] [--source-first]
#                                               as a desktop's "restart pipewire": stops pipewire and
#                                               wireplumber (or wireplumber alone), keeps the bus,
#                                               starts them again with the virtual devices; --down:
#                                               seconds both stay stopped (0 by default),
#                                               --manager-after: seconds between pipewire and
#                                               wireplumber coming back (0), --source-first: the
#                                               source device is made again before the sink
#
# The virtual devices, both stereo at 48 kHz: "tessaro_test_source" (an input device that says it
# is a built-in microphone; a player linked to its input_FL/FR ports with pw-link feeds it) and "tessaro_test_sink" (an output
# device; a recorder linked to its monitor_FL/FR ports hears it). They are the defaults.
# Root is fine: everything lives in FOLDER (XDG_RUNTIME_DIR, PIPEWIRE_RUNTIME_DIR, the bus).
set -euo pipefail

usage() {
  echo "usage: $0 start|stop FOLDER | run FOLDER COMMAND... | restart FOLDER [wireplumber] [--down S] [--manager-after S] [--source-first]" >&2
  exit 2
}
[ $# -ge 2 ] || usage
action="$1"
folder="$2"
shift 2
mkdir -p "$folder"
folder="$(cd "$folder" && pwd)"
run="$folder/run"
logs="$folder/logs"

# The session's environment; written to FOLDER/env for the clients.
session_env() {
  export XDG_RUNTIME_DIR="$run"
  export PIPEWIRE_RUNTIME_DIR="$run"
  export PULSE_RUNTIME_PATH="$run/pulse"
  export XDG_CONFIG_HOME="$folder/config"
  export XDG_STATE_HOME="$folder/state"
  export XDG_DATA_HOME="$folder/data"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus"
  export PIPEWIRE_REMOTE=pipewire-0
  unset PIPEWIRE_CONFIG_DIR PIPEWIRE_PROPS DISPLAY WAYLAND_DISPLAY
  # Root has no session of its own: no real-time module wants a logind seat or rtkit here.
  export DISABLE_RTKIT=1
}

stop_session() { stop_daemons wireplumber pipewire dbus; }

# Whether PID is still the daemon NAME started in this session's folder. A pid file outlives
# its process (a session killed together with its daemons, a daemon that crashed), and the kernel
# soon hands the number to another process (pid_max is often 32768): a program under test in
# another session, say. Only a process of the daemon's name whose runtime folder is this
# session's is ended.
session_daemon() {  # session_daemon PID NAME
  local comm
  comm="$(cat "/proc/$1/comm" 2>/dev/null)" || return 1
  [ "$comm" = "$2" ] || { [ "$2" = dbus ] && [ "$comm" = dbus-daemon ]; } || return 1
  grep -qzxF "XDG_RUNTIME_DIR=$run" "/proc/$1/environ" 2>/dev/null
}

stop_daemons() {
  local pidfile pid name
  for name in "$@"; do
    pidfile="$folder/$name.pid"
    [ -f "$pidfile" ] || continue
    pid="$(cat "$pidfile")"
    if [[ "$pid" =~ ^[0-9]+$ ]] && session_daemon "$pid" "$name"; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 50); do session_daemon "$pid" "$name" || break; sleep 0.1; done
      if session_daemon "$pid" "$name"; then kill -KILL "$pid" 2>/dev/null || true; fi
    fi
    rm -f "$pidfile"
  done
}

# The deadlines (seconds) of each step and of each of the daemons' tools: a daemon or a tool that
# never answers must not hold the script forever, while one that is only slow (a machine loaded
# several times over its cores, where a daemon starting and a tool's round trip take many seconds)
# is waited for.
step_deadline=90
tool_deadline=60

wait_for() {  # wait_for SECONDS COMMAND...: by the clock, however long each try takes
  local end=$(( SECONDS + $1 )); shift
  while :; do
    if "$@" >/dev/null 2>&1; then return 0; fi
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

pwtool() { timeout "$tool_deadline" "$@"; }
node_exists() { pwtool pw-cli ls Node 2>/dev/null | grep -q "node.name = \"$1\""; }
default_is() { pwtool pw-metadata -n default 0 "$1" 2>/dev/null | grep -q "$2"; }

make_sink() {
  node_exists tessaro_test_sink || pwtool pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = "tessaro_test_sink"
      node.description = "Tessaro Test Sink" media.class = Audio/Sink object.linger = true
      audio.position = [ FL FR ] audio.rate = 48000 monitor.channel-volumes = true }' >/dev/null
}
# The source stands in for a built-in microphone (programs offer virtual inputs differently).
make_source() {
  node_exists tessaro_test_source || pwtool pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = "tessaro_test_source"
      node.description = "Tessaro Test Source" media.class = Audio/Source/Virtual object.linger = true
      device.bus = pci device.form-factor = microphone
      audio.position = [ FL FR ] audio.rate = 48000 }' >/dev/null
}

# pipewire (unless only wireplumber is asked for), wireplumber, and the virtual devices with
# their defaults.
start_daemons() {
  if [ "$1" = pipewire ]; then
    pipewire >"$logs/pipewire.log" 2>&1 &
    echo $! >"$folder/pipewire.pid"
    wait_for "$step_deadline" test -S "$run/pipewire-0" || { echo "pipewire-session: pipewire did not start" >&2; cat "$logs/pipewire.log" >&2; return 1; }
  fi

  [ "${manager_after:-0}" = 0 ] || sleep "$manager_after"
  wireplumber >"$logs/wireplumber.log" 2>&1 &
  echo $! >"$folder/wireplumber.pid"
  wait_for "$step_deadline" sh -c "timeout $tool_deadline pw-cli ls Metadata | grep -q 'metadata.name = \"default\"'" ||
    { echo "pipewire-session: wireplumber did not start" >&2; cat "$logs/wireplumber.log" >&2; return 1; }

  # The virtual devices live in the daemon (object.linger): they stay after pw-cli exits.
  # A tool that gave up may have made its node all the same: the nodes' presence decides.
  if [ "${source_first:-0}" = 1 ]; then make_source || true; make_sink || true; else make_sink || true; make_source || true; fi
  wait_for "$step_deadline" node_exists tessaro_test_sink && wait_for "$step_deadline" node_exists tessaro_test_source ||
    { echo "pipewire-session: the virtual devices did not appear" >&2; return 1; }
  # The defaults: the session manager picks them once it has seen the nodes.
  pwtool pw-metadata -n default 0 default.configured.audio.sink '{ "name": "tessaro_test_sink" }' Spa:String:JSON >/dev/null
  pwtool pw-metadata -n default 0 default.configured.audio.source '{ "name": "tessaro_test_source" }' Spa:String:JSON >/dev/null
  wait_for "$step_deadline" default_is default.audio.sink tessaro_test_sink && wait_for "$step_deadline" default_is default.audio.source tessaro_test_source ||
    { echo "pipewire-session: the defaults were not set" >&2; return 1; }
}

start_session() {
  stop_session
  rm -rf "$run"
  mkdir -p "$run" "$logs" "$folder/config" "$folder/state" "$folder/data"
  chmod 700 "$run"
  session_env

  dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" >"$logs/dbus.log" 2>&1 &
  echo $! >"$folder/dbus.pid"
  wait_for "$step_deadline" test -S "$run/bus" || { echo "pipewire-session: the session bus did not start" >&2; return 1; }

  start_daemons pipewire
  {
    for v in XDG_RUNTIME_DIR PIPEWIRE_RUNTIME_DIR PULSE_RUNTIME_PATH XDG_CONFIG_HOME XDG_STATE_HOME XDG_DATA_HOME \
             DBUS_SESSION_BUS_ADDRESS PIPEWIRE_REMOTE; do
      printf '%s=%q\n' "$v" "${!v}"
    done
  } >"$folder/env"
}

case "$action" in
  start)
    if ! start_session; then stop_session; exit 1; fi
    echo "pipewire-session: running in $folder"
    ;;
  stop)
    stop_session
    ;;
  restart)
    session_env
    which=pipewire down=0 manager_after=0 source_first=0
    while [ $# -gt 0 ]; do
      case "$1" in
        wireplumber) which=wireplumber ;;
        --down) [ $# -ge 2 ] || usage; down="$2"; shift ;;
        --manager-after) [ $# -ge 2 ] || usage; manager_after="$2"; shift ;;
        --source-first) source_first=1 ;;
        *) usage ;;
      esac
      shift
    done
    if [ "$which" = wireplumber ]; then
      stop_daemons wireplumber
    else
      stop_daemons wireplumber pipewire
    fi
    [ "$down" = 0 ] || sleep "$down"
    start_daemons "$which"
    ;;
  run)
    [ $# -ge 1 ] || usage
    trap stop_session EXIT
    start_session
    session_env
    "$@"
    ;;
  *) usage ;;
esac
