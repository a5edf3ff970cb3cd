#!/usr/bin/env bash
# Runs a command with a private session bus and an unlocked keyring in a throw-away home.
# Usage: dbus-run-session -- with_keyring.sh <command>...
set -euo pipefail
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" SEC_TEST_HOME="$home"
echo -n "keyring-test" | gnome-keyring-daemon --unlock --components=secrets > /dev/null
"$@"
