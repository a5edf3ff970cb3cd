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
# The daemon takes its name on the bus a moment after it returns, and names its login collection
# the default one later still. A call to the service before the name is taken makes the bus start
# another daemon (locked, without a login collection), and a test before the alias is set reaches a
# service that asks a prompter to create one; no prompter runs here. The name's owner is asked of
# the bus itself, which starts nothing.
secrets_owned() {
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true
}
default_alias_set() {
    local alias
    alias="$(dbus-send --session --print-reply=literal --dest=org.freedesktop.secrets /org/freedesktop/secrets \
        org.freedesktop.Secret.Service.ReadAlias string:default 2>/dev/null | tr -d ' ')" || return 1
    [[ -n "$alias" && "$alias" != "/" ]]
}
# Polls for at most ten seconds; the test runs either way and says what went wrong.
wait_until() {
    for _ in $(seq 100); do
        "$@" && return
        sleep 0.1
    done
}
wait_until secrets_owned
wait_until default_alias_set
"$@"
