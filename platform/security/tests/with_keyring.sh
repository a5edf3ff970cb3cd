#!/usr/bin/env bash
# Runs a command with a private session bus and an unlocked keyring in a throw-away home.
# Usage: dbus-run-session -- with_keyring.sh <command>...
set -euo pipefail
home="$(mktemp -d)"
# Keyring daemons of this bus (the one started here and any the bus activated) hold the test's
# output pipes open and would outlive it: end them with the test.
stop_keyrings() {
    for pid in $(pgrep -x gnome-keyring-d || true); do
        if tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qxF "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"; then
            kill "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$home"
}
trap stop_keyrings EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" SEC_TEST_HOME="$home"
echo -n "keyring-test" | gnome-keyring-daemon --unlock --components=secrets > /dev/null
"$@"
