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
# The daemon answers on the bus a moment after it returns, and names its login collection the
# default one later still. A test that came first would reach a collection-less service (or one
# the bus started anew) that asks a prompter to create one, and no prompter runs here.
default_alias() {
    dbus-send --session --print-reply=literal --dest=org.freedesktop.secrets /org/freedesktop/secrets \
        org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | tr -d ' '
}
for _ in $(seq 100); do
    alias="$(default_alias || true)"
    [[ -n "$alias" && "$alias" != "/" ]] && break
    sleep 0.1
done
"$@"
